# The test that stands for a part of the suite that could not be built: it
# fails with TEXT, which says what did not run and why.
message(FATAL_ERROR "${TEXT}")
