// The terminal tables and the JSON of a run.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "peers/accuracy.h"
#include "peers/converters.h"
#include "peers/statistics.h"
#include "peers/timing.h"
#include "peers/value_sets.h"

namespace fpbench::peers {

// One row of the timing table, reduced over the repetitions that no other
// thread disturbed (all, where every one was disturbed).
struct Figure {
  std::vector<double> ticks, core_cycles, ratios;  // per repetition, every one
  Summary ticks_summary, core_cycles_summary, ratio_summary;
};

// The figure of converter c on set s; ratios against converter `base`.
Figure FigureOf(const TimingRun& run, size_t c, size_t s, size_t base);

// One calibration reading of every measurement of the run.
std::vector<double> Calibrations(const TimingRun& run, double Sample::*reading);

// One cell's tables: a table per set, but the digit-count sets in one
// table of core cycles, a column per digit count.
void PrintTimingTable(std::FILE* out, const Cell& cell, const std::vector<Converter>& converters,
                      const std::vector<ValueSet>& sets, const TimingRun& run, size_t base);
// One cell's figures; each figure names its type, precision and set.
nlohmann::json TimingJson(const Cell& cell, const std::vector<Converter>& converters, const std::vector<ValueSet>& sets,
                          const TimingRun& run, size_t base);
// One line per figure (cell, converter and set) of the JSON's figure list,
// with its medians and extremes, after a line of column names.
std::string TimingCsv(const nlohmann::json& figures);

// One type's audit: the rows of all its cells over its sets.
void PrintAccuracyTable(std::FILE* out, fpbench::RealType type, const std::vector<AuditRow>& rows,
                        const std::vector<ValueSet>& sets, const AuditTallies& tallies);
nlohmann::json AccuracyJson(fpbench::RealType type, const std::vector<AuditRow>& rows,
                            const std::vector<ValueSet>& sets, const AuditTallies& tallies);

// One line per row (cell and converter) and set of the JSON's audit types,
// with the audit table's columns, after a line of column names.
std::string AccuracyCsv(const nlohmann::json& types);

// Whether a row's tally meets the row's demand, and whether all do.
bool MeetsDemand(const AuditRow& row, const AuditTally& tally);
bool DemandsMet(const std::vector<AuditRow>& rows, const AuditTallies& tallies);

}  // namespace fpbench::peers
