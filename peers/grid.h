// The runs of fpbench-peers over the grid: the cells and sets a user
// chose, their texts checked, then timed cell by cell or audited type by
// type, with the tables printed and every figure kept for the JSON.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "peers/cells.h"
#include "peers/converters.h"
#include "peers/timing.h"
#include "peers/value_sets.h"

namespace fpbench::peers {

struct GridOptions {
  Selection selection;
  int repetitions = 21;
  // Values of each random timing set of REAL8 and of the other types, and
  // calls per measurement in the timing table's cell (REAL8, 7 digits) and
  // in the others: the table's cell keeps the figures of the runs before
  // the grid; the others are passed through once, so that the slowest rows
  // (snprintf at some 10,000 cycles on REAL10's full range) fit the run.
  size_t set_size = 10000;
  size_t other_set_size = 5000;
  size_t calls = 20000;
  size_t other_calls = 5000;
  size_t digit_set_size = 1000;     // values of each digit-count timing set
  size_t accuracy_size = 300000;    // values of each random accuracy set
  size_t accuracy_digit_size = 30000;  // values of each digit-count accuracy set
  uint64_t seed = kDefaultSeed;
  std::string values_path;  // --values FILE, or empty
  int jobs = 1;
  bool show_progress = false;
  // For a free core, over every cell together (TimingOptions'
  // most_wait_for_free_core_seconds is what is left of it).
  double wait_for_free_core_seconds = kMostWaitForFreeCoreSeconds;
};

// What a selection takes: per type its sets and its cells, each cell with
// its rows and the sets it is timed on. A set or converter list item that
// names nothing, or a choice that leaves no cell, is an error for the user.
struct GridPlan {
  struct CellPlan {
    Cell cell;
    std::vector<Converter> converters;
    size_t base = 0;                 // the ratio base's row
    std::vector<size_t> set_indices;  // into the type's sets
  };
  struct TypePlan {
    fpbench::RealType type;
    std::vector<ValueSet> sets;
    std::vector<CellPlan> cells;
  };
  std::vector<TypePlan> types;
};

// The valid set names of the grid (and the file's set), for messages.
std::vector<std::string> SetNames(const GridOptions& options);
// The valid converter names and labels.
std::vector<std::string> ConverterNames();

// Builds the timing plan, or the audit's (accuracy sets); the values file
// is read here, so its bad lines are reported before anything runs.
bool PlanTiming(const GridOptions& options, GridPlan* plan, std::string* error);
bool PlanAccuracy(const GridOptions& options, GridPlan* plan, std::string* error);

// Checks, then times each part; prints the tables; returns the program's
// status (1 when a row disagreed with its contract and was not timed).
int RunGridTiming(const GridOptions& options, const GridPlan& plan, nlohmann::json* json);

// Audits each type's rows over its sets; fails (1) when a row that must be
// exact is not.
int RunGridAccuracy(const GridOptions& options, const GridPlan& plan, nlohmann::json* json);

}  // namespace fpbench::peers
