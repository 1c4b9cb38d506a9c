/*
 * Turns the user's choice of cells, sets and converters into a plan, then carries the plan out as
 * a timing run or an accuracy audit. A plan holds, per type, one list of value sets, and per cell
 * its converters and the indices of the sets it uses. The timing run checks a cell's texts before
 * it times them and leaves out converters that disagree; the audit judges the rows of all cells of
 * a type together. Planning has to succeed first, since the runs take the plan as it is. Both runs
 * print tables, add to the same JSON document and return 0 or 1.
 */
#include "peers/grid.h"

#include <algorithm>
#include <cstdio>

#include "peers/accuracy.h"
#include "peers/checks.h"
#include "peers/report.h"
#include "peers/timing.h"

namespace fpbench::peers {
namespace {

using fpbench::RealType;

// The sets a cell is timed on when --sets chooses none: the timing table's
// cell keeps the sets it had before the grid, each of its values alone
// among them; every cell takes the table, typical, full range and the
// user's file; the digit-count sets go to the cells where the digits of
// the value matter most, each type's shortest and widest precision (the
// chart of cost against digit count draws those). A --sets choice applies
// to every cell alike.
bool DefaultSetOf(const Cell& cell, const ValueSet& set) {
  const bool table_cell = cell == Cell{RealType::kReal8, 7};
  // rfind with start position 0 can match at the very beginning only, so this is a prefix test:
  // "group 3" passes, "my group 3" does not.
  if (set.name.rfind("group ", 0) == 0) return table_cell;
  if (set.digit_count != 0) return cell.shortest() || cell.digits == WidestDigits(cell.type);
  return true;
}

std::string Joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

// The items of a list that match no name: each must choose something.
std::vector<std::string> Unmatched(const std::vector<std::string>& items, const std::vector<std::string>& names) {
  std::vector<std::string> unmatched;
  for (const std::string& item : items) {
    bool matched = false;
    // Each item is tried as a list of its own, which shows the one that matched nothing even when
    // its neighbours matched. An empty list of items gives an empty result, so making no choice is
    // no error.
    for (const std::string& name : names) matched |= MatchesAny({item}, name);
    if (!matched) unmatched.push_back(item);
  }
  return unmatched;
}

// Cheap checks of the choice come first, then the sets are drawn, then come the checks that need
// the chosen cells. On false, *error holds the message and *plan may be half filled, so it must
// not be run.
bool Plan(const GridOptions& options, bool accuracy, GridPlan* plan, std::string* error) {
  const std::vector<Cell> cells = SelectCells(options.selection);
  if (cells.empty()) {
    *error = "the choice of --types and --digits selects no cell of the grid; its cells are:";
    for (const Cell& cell : GridCells()) *error += "\n  " + CellName(cell);
    return false;
  }
  // Compared with the names of all types and of both modes. A name that exists but has no set in
  // the chosen types passes here and is caught by the count at the end if nothing else remains.
  const std::vector<std::string> unknown_sets = Unmatched(options.selection.sets, SetNames(options));
  if (!unknown_sets.empty()) {
    *error = "unknown set " + Joined(unknown_sets) + "; the sets are: " + Joined(SetNames(options));
    return false;
  }
  // Looks through the whole grid, so it catches names that exist nowhere. A converter that exists
  // but has no row in the chosen cells is reported separately further down.
  const std::vector<std::string> unknown_converters =
      Unmatched(options.selection.converters, ConverterNames());
  if (!unknown_converters.empty()) {
    *error = "unknown converter " + Joined(unknown_converters) + "; the converters are: " + Joined(ConverterNames());
    return false;
  }

  plan->types.clear();
  for (RealType type : fpbench::kRealTypes) {
    GridPlan::TypePlan type_plan{type, {}, {}};
    for (const Cell& cell : cells) {
      if (cell.type != type) continue;
      GridPlan::CellPlan cell_plan{cell, {}, 0, {}};
      // The ratio base stays in every cell, chosen or not.
      for (const Converter& row : ConvertersAt(cell))
        if (row.name == kRatioBaseName || MatchesAny(options.selection.converters, row.name) ||
            MatchesAny(options.selection.converters, row.label))
          cell_plan.converters.push_back(row);
      // The index counts within the filtered list, not within ConvertersAt: if the base is the
      // fourth row of the cell and only it was kept, its index is 0.
      for (size_t c = 0; c < cell_plan.converters.size(); ++c)
        if (cell_plan.converters[c].name == kRatioBaseName) cell_plan.base = c;
      type_plan.cells.push_back(std::move(cell_plan));
    }
    // Leaves the type out before any of its sets are drawn or the user's file is read for it.
    if (type_plan.cells.empty()) continue;

    // Only the chosen sets are drawn: a large audit set takes seconds.
    const SetFilter chosen = [&](const std::string& name) { return MatchesAny(options.selection.sets, name); };
    type_plan.sets =
        accuracy ? AccuracySets(type, options.accuracy_size, options.accuracy_digit_size, options.seed, chosen)
                 : TimingSets(type, type == RealType::kReal8 ? options.set_size : options.other_set_size,
                              options.digit_set_size, options.seed, chosen);
    // The file is read once for each type in the plan. A file that yields no values for a type is
    // no error, it just adds no set; a file that can't be read ends the planning. The --sets
    // choice applies to the file's set as well.
    if (!options.values_path.empty()) {
      ValueSet own;
      if (!ReadValuesFile(options.values_path, type, &own, error)) return false;
      if (!own.values.empty() && chosen(own.name)) type_plan.sets.push_back(std::move(own));
    }
    // The indices refer to type_plan.sets, so this loop has to come after the last set was added.
    // An audit, or an explicit --sets choice, takes all the sets drawn; DefaultSetOf decides only
    // when neither applies.
    for (GridPlan::CellPlan& cell_plan : type_plan.cells)
      for (size_t s = 0; s < type_plan.sets.size(); ++s)
        if (accuracy || !options.selection.sets.empty() || DefaultSetOf(cell_plan.cell, type_plan.sets[s]))
          cell_plan.set_indices.push_back(s);
    plan->types.push_back(std::move(type_plan));
  }
  // A converter item that joins no chosen cell would leave a run of the
  // ratio base alone: name the converters the chosen cells take instead.
  std::vector<std::string> chosen_names;
  for (const Cell& cell : cells)
    for (const Converter& row : ConvertersAt(cell))
      for (const std::string& name : {row.name, row.label})
        if (std::find(chosen_names.begin(), chosen_names.end(), name) == chosen_names.end())
          chosen_names.push_back(name);
  // Names and labels were both collected because an item may match either one.
  const std::vector<std::string> absent_converters = Unmatched(options.selection.converters, chosen_names);
  if (!absent_converters.empty()) {
    *error = "converter " + Joined(absent_converters) +
             " joins none of the chosen cells; their converters are: " + Joined(chosen_names);
    return false;
  }
  // Counts pairs of cell and set. Zero means there is nothing to run, as when a timing run is
  // asked only for a set that the audit alone has.
  size_t measured = 0;
  for (const GridPlan::TypePlan& type_plan : plan->types)
    for (const GridPlan::CellPlan& cell_plan : type_plan.cells) measured += cell_plan.set_indices.size();
  if (measured == 0) {
    *error = "the choice of --sets leaves no set in the chosen cells' types";
    return false;
  }
  return true;
}

// Copies the chosen sets in plan order. Checking, timing and printing are all given this same
// list, so a set's position means the same in each of them.
std::vector<ValueSet> SetsOf(const GridPlan::TypePlan& type_plan, const GridPlan::CellPlan& cell_plan) {
  std::vector<ValueSet> sets;
  for (size_t s : cell_plan.set_indices) sets.push_back(type_plan.sets[s]);
  return sets;
}

// Checks a cell's rows on its sets; prints and records each that
// disagrees, and returns the rows that may be timed (all when none did).
std::vector<Converter> CheckedRows(const GridPlan::CellPlan& cell_plan, const std::vector<ValueSet>& sets,
                                   nlohmann::json* json, bool* all_agree) {
  // disagreeing_values runs parallel to cell_plan.converters. A single wrong text is enough to
  // keep a row from being timed, and *all_agree is only ever cleared here, so one failure is
  // remembered across cells.
  const CheckResult check = CheckTexts(cell_plan.converters, sets);
  std::vector<Converter> timed;
  for (size_t c = 0; c < cell_plan.converters.size(); ++c) {
    const Converter& row = cell_plan.converters[c];
    if (check.disagreeing_values[c] == 0) {
      timed.push_back(row);
      continue;
    }
    *all_agree = false;
    std::printf("NOT TIMED: %s, %s: %zu texts disagree\n", CellName(cell_plan.cell).c_str(), row.label.c_str(),
                check.disagreeing_values[c]);
    (*json)["not_timed"].push_back({{"cell", CellName(cell_plan.cell)},
                                    {"converter", row.label},
                                    {"disagreeing_texts", check.disagreeing_values[c]}});
  }
  for (const Disagreement& d : check.examples) {
    std::printf("  %s, %s: %s gives \"%s\", expected %s\n", d.converter.c_str(), d.set.c_str(), d.value.c_str(),
                d.text.c_str(), d.expected.c_str());
    (*json)["disagreements"].push_back({{"cell", CellName(cell_plan.cell)},
                                        {"converter", d.converter},
                                        {"set", d.set},
                                        {"value", d.value},
                                        {"text", d.text},
                                        {"expected", d.expected}});
  }
  return timed;
}

}  // namespace

// Asks for sets of size 0 because only their names are wanted. Names shared by several types are
// listed once, in order of first appearance.
std::vector<std::string> SetNames(const GridOptions& options) {
  std::vector<std::string> names;
  for (RealType type : fpbench::kRealTypes)
    for (const ValueSet& set : TimingSets(type, 0, 0, options.seed))
      if (std::find(names.begin(), names.end(), set.name) == names.end()) names.push_back(set.name);
  names.push_back("ties");  // the audit's
  if (!options.values_path.empty()) {
    // Keeps the part after the last slash: "data/my.txt" becomes "my.txt". Plan holds a --sets
    // item first against this name and later against the name ReadValuesFile gave the set, so the
    // two must agree.
    const size_t slash = options.values_path.find_last_of('/');
    names.push_back(slash == std::string::npos ? options.values_path : options.values_path.substr(slash + 1));
  }
  return names;
}

std::vector<std::string> ConverterNames() {
  std::vector<std::string> names;
  for (const Cell& cell : GridCells())
    for (const Converter& row : ConvertersAt(cell))
      for (const std::string& name : {row.name, row.label})
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  return names;
}

bool PlanTiming(const GridOptions& options, GridPlan* plan, std::string* error) {
  return Plan(options, false, plan, error);
}

bool PlanAccuracy(const GridOptions& options, GridPlan* plan, std::string* error) {
  return Plan(options, true, plan, error);
}

// A converter that disagrees is skipped and the run goes on, returning 1 at the end; a ratio base
// that disagrees stops the run at once, as no ratios could be formed. Cells finished before that
// stay printed and in the JSON.
int RunGridTiming(const GridOptions& options, const GridPlan& plan, nlohmann::json* json) {
  bool all_agree = true;
  size_t cell_count = 0, cell_number = 0;
  for (const GridPlan::TypePlan& type_plan : plan.types) cell_count += type_plan.cells.size();
  (*json)["timing"]["grid"] = nlohmann::json::array();
  (*json)["timing"]["figures"] = nlohmann::json::array();
  // One waiting budget for the whole run, not per cell: with 60 seconds, a first cell that waits
  // 45 leaves 15 for the next.
  double wait_left = options.wait_for_free_core_seconds;
  for (const GridPlan::TypePlan& type_plan : plan.types) {
    for (const GridPlan::CellPlan& cell_plan : type_plan.cells) {
      // Counted before the test for empty sets, so the number shown stays in step with cell_count,
      // which includes skipped cells.
      ++cell_number;
      const std::vector<ValueSet> sets = SetsOf(type_plan, cell_plan);
      if (sets.empty()) continue;
      if (options.show_progress)
        std::fprintf(stderr, "\rchecking %s (cell %zu of %zu)          ", CellName(cell_plan.cell).c_str(), cell_number,
                     cell_count);
      const std::vector<Converter> timed = CheckedRows(cell_plan, sets, json, &all_agree);
      // The size stands for "not found". The plan's own base index can't be used, because
      // CheckedRows may have dropped rows in front of it: with the base at 3 and row 1 dropped, it
      // is now at 2.
      size_t base = timed.size();
      for (size_t c = 0; c < timed.size(); ++c)
        if (timed[c].name == kRatioBaseName) base = c;
      if (base == timed.size()) {
        std::fprintf(stderr, "fpbench-peers: %s: the ratio base %s disagrees with its contract\n",
                     CellName(cell_plan.cell).c_str(), kRatioBaseName);
        return 1;
      }
      TimingOptions timing;
      timing.repetitions = options.repetitions;
      timing.calls_per_measurement =
          cell_plan.cell == Cell{RealType::kReal8, 7} ? options.calls : options.other_calls;
      timing.show_progress = options.show_progress;
      timing.progress_label =
          " " + CellName(cell_plan.cell) + " (cell " + std::to_string(cell_number) + " of " + std::to_string(cell_count) + ")";
      timing.most_wait_for_free_core_seconds = std::max(0.0, wait_left);
      const TimingRun run = RunTiming(timed, sets, timing);
      wait_left -= run.waited_for_free_core_seconds;
      // One text per value and converter. The line printed below names the plan's converters, not
      // just the timed ones, because the dropped ones were checked too.
      size_t checked = 0;
      for (const ValueSet& set : sets) checked += set.values.size();
      PrintTimingTable(stdout, cell_plan.cell, timed, sets, run, base);
      std::printf("Checked before timing: %zu texts of each of %zu converters.\n", checked, cell_plan.converters.size());
      std::fflush(stdout);
      // The figures of every cell in one list, each naming its cell; the
      // cell's own block keeps what its figures share.
      nlohmann::json block = TimingJson(cell_plan.cell, timed, sets, run, base);
      // The figures are moved out one by one, which leaves emptied entries behind; erasing the key
      // removes them before the block is stored.
      for (nlohmann::json& figure : block["figures"]) (*json)["timing"]["figures"].push_back(std::move(figure));
      block.erase("figures");
      (*json)["timing"]["grid"].push_back(std::move(block));
    }
  }
  return all_agree ? 0 : 1;
}

int RunGridAccuracy(const GridOptions& options, const GridPlan& plan, nlohmann::json* json) {
  bool met = true;
  (*json)["accuracy"]["types"] = nlohmann::json::array();
  for (const GridPlan::TypePlan& type_plan : plan.types) {
    std::vector<AuditRow> rows;
    for (const GridPlan::CellPlan& cell_plan : type_plan.cells) {
      // Taken by value because the label is changed. The same converter can come from several
      // cells, and the added digits, as in ", 7 digits" or ", shortest", tell its rows apart in
      // the type's one table.
      for (AuditRow row : AuditRows(cell_plan.converters)) {
        row.label += ", " + (cell_plan.cell.shortest() ? std::string("shortest")
                                                      : std::to_string(cell_plan.cell.digits) + " digits");
        rows.push_back(row);
      }
    }
    // Uses the type's whole list of sets, not the cells' indices; the two agree because an
    // accuracy plan gives each cell every set.
    const AuditTallies tallies = RunAccuracy(rows, type_plan.sets, options.jobs, options.show_progress);
    PrintAccuracyTable(stdout, type_plan.type, rows, type_plan.sets, tallies);
    std::fflush(stdout);
    (*json)["accuracy"]["types"].push_back(AccuracyJson(type_plan.type, rows, type_plan.sets, tallies));
    // The call is made for each type even after a failure, and one false result keeps met false to
    // the end.
    met &= DemandsMet(rows, tallies);
  }
  (*json)["accuracy"]["demands_met"] = met;
  if (!met) {
    std::printf("\nAUDIT FAILED: a converter that must be exact came out other than its rounding rule says; "
                "either it or the audit is wrong.\n");
    return 1;
  }
  std::printf("\nToday's converters came out as their rounding rules say on every value: "
              "the audit agrees with them.\n");
  return 0;
}

}  // namespace fpbench::peers
