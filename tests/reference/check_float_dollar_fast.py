#!/usr/bin/env python3
"""float$fast against the exact reference model of float$.

Usage: check_float_dollar_fast.py PATH_TO_FPCONV [SAMPLES_PER_RUN]

The model, the runs and the samples are those of check_float_dollar.py; only
the converter that fpconv runs differs. float$fast promises float$'s texts,
so it must meet the same model (and where the model leaves E open next to a
power of ten, one of the same two texts).
"""

import sys

import check_float_dollar

if __name__ == "__main__":
    sys.exit(check_float_dollar.main(converter="float$fast"))
