/*
 * Reduces a timing run's samples and an accuracy audit's tallies to tables, JSON and CSV. FigureOf
 * sums up one converter on one set, and the timing table and TimingJson both call it, so they show
 * the same numbers. The CSV writers see no samples or tallies: they read back the keys of the JSON
 * figures and audits, so a key renamed on one side must be renamed on the other. MeetsDemand is
 * the one rule behind the accuracy table's mark and the JSON's demands_met.
 */
#include "peers/report.h"

#include <string>

namespace fpbench::peers {
namespace {

// The list holds every value passed in, while a figure's summary may rest on only some of them, so
// `repetitions` can contain values outside min and max. Each inner pair opens with a string, which
// is what makes nlohmann build an object and not an array.
nlohmann::json SummaryJson(const Summary& summary, const std::vector<double>& values) {
  return {{"median", summary.median}, {"min", summary.min},   {"max", summary.max},
          {"wide_spread", summary.wide}, {"repetitions", values}};
}

// `format` must take exactly one double: "%.1f" turns 12.34, 12 and 13 into "12.3 (12.0-13.0)".
// The two spaces in place of " !" keep the length the same with and without the mark, so what
// follows stays in line.
std::string SummaryText(const Summary& summary, const char* format) {
  char median[32], min[32], max[32];
  std::snprintf(median, sizeof median, format, summary.median);
  std::snprintf(min, sizeof min, format, summary.min);
  std::snprintf(max, sizeof max, format, summary.max);
  return std::string(median) + " (" + min + "-" + max + ")" + (summary.wide ? " !" : "  ");
}

// 100.0 comes first so that the arithmetic is in floating point: 1 of 8 gives 12.5, where part /
// count in integers would give 0. A count of 0 gives 0 and not NaN.
double Share(uint64_t part, uint64_t count) { return count == 0 ? 0 : 100.0 * part / count; }

// The mark of converter c's figure on set s whose measurements stayed
// disturbed: 's' where all of its own did (the figure is a shared core's),
// 'm' where more than half of the repetitions did, its own or, for its
// ratio, the base's (it rests on the few left); else none (0).
char DisturbedMark(const TimingRun& run, size_t c, size_t s, size_t base) {
  // Asked first, because a figure whose own measurements were all disturbed has more than half of
  // them disturbed too and would otherwise read 'm'. Of 5 repetitions, 5 disturbed give 's', 3
  // give 'm' and 2 give no mark.
  if (HasNoUndisturbedMeasurement(run, c, s)) return 's';
  if (HasMostlyDisturbedRepetitions(run, {c, base}, s)) return 'm';
  return 0;
}

// AccuracyCsv writes these names without quotes, so none may hold a comma. Without a default case
// a compiler can warn of an enumerator left out; the last return is for a value that matches no
// case.
const char* DemandName(Demand demand) {
  switch (demand) {
    case Demand::kNone: return "none";
    case Demand::kExact: return "exact";
    case Demand::kExactBesideTies: return "exact but at exact ties";
  }
  return "";
}

}  // namespace

// Collects every repetition first and filters only for the summaries, so that the lists in Figure
// stay indexed by repetition.
Figure FigureOf(const TimingRun& run, size_t c, size_t s, size_t base) {
  Figure figure;
  std::vector<double> base_ticks;
  for (int r = 0; r < run.repetitions; ++r) {
    figure.ticks.push_back(run.samples[c][s][r].ticks);
    figure.core_cycles.push_back(run.samples[c][s][r].core_cycles());
    base_ticks.push_back(run.samples[base][s][r].ticks);
  }
  // Both sides come from the same repetition: ticks of 30 and 36 over base ticks of 10 and 12 give
  // 3 twice, although the clock shifted in between.
  figure.ratios = RatiosPerRepetition(figure.ticks, base_ticks);
  // The summaries leave out the measurements that another thread
  // disturbed, where there are others.
  auto undisturbed = [&](const std::vector<double>& values, const std::vector<size_t>& converters) {
    // `values` needs one entry per repetition, since the loop picks by repetition number: 0, 2 and
    // 3 keep values[0], values[2] and values[3], and the summary is taken over those three.
    std::vector<double> kept;
    for (int r : UndisturbedRepetitions(run, converters, s)) kept.push_back(values[r]);
    return kept;
  };
  figure.ticks_summary = Summarize(undisturbed(figure.ticks, {c}));
  figure.core_cycles_summary = Summarize(undisturbed(figure.core_cycles, {c}));
  // A ratio needs both of its sides undisturbed, so it can rest on fewer repetitions than the
  // ticks: of 5, with one lost to c and another to the base, the ticks keep 4 and the ratio 3.
  // Passing {c} alone would let the base's disturbed measurements in.
  figure.ratio_summary = Summarize(undisturbed(figure.ratios, {c, base}));
  return figure;
}

// `reading` points to a member of Sample, so one walk serves both calibration readings. Values
// come by converter, then set, then repetition, disturbed measurements included, so the length is
// also the run's number of measurements.
std::vector<double> Calibrations(const TimingRun& run, double Sample::*reading) {
  std::vector<double> calibrations;
  for (const auto& per_set : run.samples)
    for (const auto& per_repetition : per_set)
      for (const Sample& sample : per_repetition) calibrations.push_back(sample.*reading);
  return calibrations;
}

// Sets with digit_count 0 are printed as they come, a table each; the others are only noted and
// share one table at the end, whatever their place in `sets`. `base` must be a valid index into
// `converters`.
void PrintTimingTable(std::FILE* out, const Cell& cell, const std::vector<Converter>& converters,
                      const std::vector<ValueSet>& sets, const TimingRun& run, size_t base) {
  const Summary calibration = Summarize(Calibrations(run, &Sample::ticks_per_core_cycle));
  const Summary side_by_side = Summarize(Calibrations(run, &Sample::side_by_side_ratio));
  const std::string ratio_header = "ratio to " + converters[base].label;
  std::fprintf(out, "\n=== %s ===\n", CellName(cell).c_str());
  // The arguments match the format by position, so a reworded sentence may have to move them. The
  // threshold is printed as a factor of the baseline: 5 over a baseline of 4 reads 1.250. The
  // total of measurements is the length of a calibration list, for which either reading would do.
  std::fprintf(out,
               "Per call, median (min-max) of %d repetitions on processor %d; \"!\" marks a spread wider than %.0f%% "
               "of the median.\nCalibration before and after each measurement: one chain %.3f (%.3f-%.3f) ticks per "
               "core cycle; %d chains\nside by side %.3f (%.3f-%.3f) times the one chain, %.3f on a core of its own in "
               "this run. A measurement whose\nchains took over %.3f times that, or during which the processor ran "
               "another thread, was taken again, up to %d\ntimes, and in %d catch-up passes at the end whenever a "
               "calibration found the core free (%zu replaced):\n%zu of %zu measurements were taken again; %zu stayed "
               "disturbed, %zu of them on a shared core and %zu over %.0f%%\nabove the lower quartile of their figure's "
               "undisturbed repetitions (sharing the chains do not see; figures\nleave all of them out; \"s\" marks a "
               "figure of no other measurements, \"m\" one of which they were more than\nhalf, "
               "its own or, for its ratio, the base's).\n",
               run.repetitions, run.processor, 100 * kWideSpread, calibration.median, calibration.min,
               calibration.max, kSideBySideChains, side_by_side.median, side_by_side.min, side_by_side.max,
               run.unshared_baseline, run.shared_core_threshold / run.unshared_baseline, kMaxRetakes,
               run.catch_up_passes, CaughtUpMeasurements(run), RetakenMeasurements(run), Calibrations(run, &Sample::ticks_per_core_cycle).size(),
               DisturbedMeasurements(run), SharedCoreMeasurements(run), AboveBandMeasurements(run),
               100 * kBandMargin);
  if (!run.met_free_core)
    std::fprintf(out,
                 "The chains side by side never read a free core in this run (the host shared it throughout; "
                 "waited %.1f s\nfor it): its figures are a shared core's.\n",
                 run.waited_for_free_core_seconds);
  std::vector<size_t> digit_sets;
  for (size_t s = 0; s < sets.size(); ++s) {
    if (sets[s].digit_count != 0) {
      digit_sets.push_back(s);
      continue;
    }
    std::string seed;
    if (sets[s].random) seed = ", seed " + std::to_string(sets[s].seed);
    std::fprintf(out, "\n%s: %s (%zu values, %u passes%s)\n", sets[s].name.c_str(), sets[s].description.c_str(),
                 sets[s].values.size(), run.turns[s], seed.c_str());
    std::fprintf(out, "  %-34s %-26s %-26s %s\n", "converter", "ticks", "core cycles", ratio_header.c_str());
    for (size_t c = 0; c < converters.size(); ++c) {
      const Figure figure = FigureOf(run, c, s, base);
      // A space and the mark. Where DisturbedMark returns 0, the test on mark[1] prints nothing at
      // all instead of a stray space.
      const char mark[] = {' ', DisturbedMark(run, c, s, base), 0};
      std::fprintf(out, "  %-34s %-26s %-26s %s%s\n", converters[c].label.c_str(),
                   SummaryText(figure.ticks_summary, "%.1f").c_str(),
                   SummaryText(figure.core_cycles_summary, "%.1f").c_str(),
                   SummaryText(figure.ratio_summary, "%.2f").c_str(), mark[1] ? mark : "");
    }
  }
  // Has to come before the heading, which reads digit_sets[0]. The heading gives the first set's
  // size and seed for all columns, so it is true only while the digit-count sets share both.
  if (digit_sets.empty()) return;
  std::fprintf(out,
               "\nBy digit count: values whose shortest text has d significant digits (%zu values each, seed %llu);\n"
               "core cycles per call, median of the repetitions (\"!\" a wide spread, \"s\" and \"m\" as above).\n"
               "  %-34s",
               sets[digit_sets[0]].values.size(), static_cast<unsigned long long>(sets[digit_sets[0]].seed), "d =");
  for (size_t s : digit_sets) std::fprintf(out, " %6d", sets[s].digit_count);
  std::fprintf(out, "\n");
  for (size_t c = 0; c < converters.size(); ++c) {
    std::fprintf(out, "  %-34s", converters[c].label.c_str());
    for (size_t s : digit_sets) {
      const Figure figure = FigureOf(run, c, s, base);
      char mark = DisturbedMark(run, c, s, base);
      // There is room for one character, so 's' and 'm' win over '!', which shows only on a figure
      // with neither.
      if (mark == 0) mark = figure.core_cycles_summary.wide ? '!' : ' ';
      // A space, five digits and the mark fill the same 7 characters as " %6d" in the heading, so
      // the two formats must change together.
      std::fprintf(out, " %5.0f%c", figure.core_cycles_summary.median, mark);
    }
    std::fprintf(out, "\n");
  }
}

nlohmann::json TimingJson(const Cell& cell, const std::vector<Converter>& converters, const std::vector<ValueSet>& sets,
                          const TimingRun& run, size_t base) {
  nlohmann::json json;
  json["type"] = fpbench::RealTypeName(cell.type);
  json["digits"] = DigitsName(cell.digits);
  json["cell"] = CellName(cell);
  json["units"] = {{"ticks", "time-stamp-counter ticks per call"},
                   {"core_cycles", "core cycles per call: ticks / calibration ticks per core cycle"},
                   {"ratio", "ticks of the converter / ticks of the ratio base, per repetition"},
                   {"summaries", "median, min and max over the repetitions whose measurements no other thread "
                                 "disturbed (shared_core, interrupted, above_band), over all where every one was; "
                                 "the repetitions lists hold every repetition's kept take; no_undisturbed_measurement "
                                 "(all of them disturbed) and mostly_disturbed (more than half, this figure's or, for "
                                 "its ratio, the base's): the table's s and m"}};
  json["repetitions"] = run.repetitions;
  json["processor"] = run.processor;
  json["ratio_base"] = converters[base].label;
  // Unlike the figures' summaries, the statistics in this block cover every measurement of the
  // run, disturbed ones included, and their `repetitions` lists run over all converters and sets
  // in the order of Calibrations.
  json["calibration"] = {
      {"what", "before and after each measurement: a dependent chain of integer additions, one core cycle each, "
               "minus its empty loop, least of five readings (ticks_per_core_cycle: the mean of the two), and chains "
               "side by side, which take the same cycles on a core not shared with another thread "
               "(side_by_side_ratio: their steps over the one chain's, the larger of the two); a measurement whose "
               "ratio exceeds shared_core_threshold (from unshared_baseline, the run's lowest ratios), or during "
               "which the processor ran another thread, is taken again, up to max_retakes times; an undisturbed "
               "measurement more than band_margin above the band_quantile of its figure's undisturbed repetitions "
               "(in core cycles) is above_band: sharing the chains do not see; after the repetitions, each "
               "measurement still disturbed is taken again in catch-up passes (catch_up_passes: how many ran; "
               "caught_up where a take that was not disturbed replaced it); a run whose first calibrations met no "
               "free core (lowest ratios above the most a baseline may be) waits for one, calibrating, up to a bound "
               "(waited_for_free_core_seconds; met_free_core: whether it ever did)"},
      {"adds", kCalibrationAdds},
      {"side_by_side_chains", kSideBySideChains},
      {"ticks_per_core_cycle", SummaryJson(Summarize(Calibrations(run, &Sample::ticks_per_core_cycle)),
                                           Calibrations(run, &Sample::ticks_per_core_cycle))},
      {"side_by_side_ratio", SummaryJson(Summarize(Calibrations(run, &Sample::side_by_side_ratio)),
                                         Calibrations(run, &Sample::side_by_side_ratio))},
      {"unshared_baseline", run.unshared_baseline},
      {"shared_core_threshold", run.shared_core_threshold},
      {"max_retakes", kMaxRetakes},
      {"retaken_measurements", RetakenMeasurements(run)},
      {"retakes", Retakes(run)},
      {"disturbed_measurements", DisturbedMeasurements(run)},
      {"shared_core_measurements", SharedCoreMeasurements(run)},
      {"band_quantile", kBandQuantile},
      {"band_margin", kBandMargin},
      {"above_band_measurements", AboveBandMeasurements(run)},
      {"catch_up_passes", run.catch_up_passes},
      {"waited_for_free_core_seconds", run.waited_for_free_core_seconds},
      {"met_free_core", run.met_free_core},
      {"caught_up_measurements", CaughtUpMeasurements(run)}};
  // The key starts as null and the first push_back makes it an array, so an empty list leaves the
  // key out altogether; the same holds for `sets` and `figures`.
  for (const Converter& converter : converters)
    json["converters"].push_back({{"name", converter.name}, {"label", converter.label}, {"ours", converter.ours},
                                  {"x87_setup", X87SetupName(converter.x87_setup)}});
  // Both arms of the seed are wrapped in json because a number and null have no common type. Null
  // tells a set that was not random from one whose seed is 0.
  for (size_t s = 0; s < sets.size(); ++s)
    json["sets"].push_back({{"name", sets[s].name}, {"description", sets[s].description},
                            {"values", sets[s].values.size()}, {"passes", run.turns[s]},
                            {"seed", sets[s].random ? nlohmann::json(sets[s].seed) : nlohmann::json(nullptr)},
                            {"digit_count", sets[s].digit_count}});
  for (size_t c = 0; c < converters.size(); ++c) {
    for (size_t s = 0; s < sets.size(); ++s) {
      const Figure figure = FigureOf(run, c, s, base);
      // One entry per sample in repetition order, so entry i of each list describes the take
      // behind ticks[i]: where shared_core[2] is true, ticks[2] was disturbed and the summary
      // leaves it out if other repetitions were undisturbed.
      std::vector<double> calibrations, side_by_side;
      std::vector<int> retakes;
      std::vector<bool> shared_core, interrupted, above_band, caught_up;
      for (const Sample& sample : run.samples[c][s]) {
        calibrations.push_back(sample.ticks_per_core_cycle);
        side_by_side.push_back(sample.side_by_side_ratio);
        retakes.push_back(sample.retakes);
        shared_core.push_back(sample.shared_core);
        interrupted.push_back(sample.interrupted);
        above_band.push_back(sample.above_band);
        caught_up.push_back(sample.caught_up);
      }
      // Each figure repeats its type, digits and ratio base, so figures of several cells can stand
      // in one list and still be told apart. TimingCsv takes all its columns from these keys.
      json["figures"].push_back({{"type", fpbench::RealTypeName(cell.type)},
                                 {"digits", DigitsName(cell.digits)},
                                 {"converter", converters[c].label},
                                 {"name", converters[c].name},
                                 {"ours", converters[c].ours},
                                 {"set", sets[s].name},
                                 {"digit_count", sets[s].digit_count},
                                 {"ratio_base", converters[base].label},
                                 {"ticks", SummaryJson(figure.ticks_summary, figure.ticks)},
                                 {"core_cycles", SummaryJson(figure.core_cycles_summary, figure.core_cycles)},
                                 {"ratio", SummaryJson(figure.ratio_summary, figure.ratios)},
                                 {"calibration", calibrations},
                                 {"side_by_side_ratio", side_by_side},
                                 {"retakes", retakes},
                                 {"shared_core", shared_core},
                                 {"interrupted", interrupted},
                                 {"above_band", above_band},
                                 {"caught_up", caught_up},
                                 {"no_undisturbed_measurement", HasNoUndisturbedMeasurement(run, c, s)},
                                 {"mostly_disturbed", HasMostlyDisturbedRepetitions(run, {c, base}, s)}});
    }
  }
  return json;
}

void PrintAccuracyTable(std::FILE* out, fpbench::RealType type, const std::vector<AuditRow>& rows,
                        const std::vector<ValueSet>& sets, const AuditTallies& tallies) {
  std::fprintf(out,
               "\n=== %s ===\nDigits against the correctly rounded decimal (ties to even), in units of the last digit; "
               "\"at ties\"\ncounts the values one unit off that lie exactly halfway.\n",
               fpbench::RealTypeName(type));
  for (size_t s = 0; s < sets.size(); ++s) {
    std::string seed;
    if (sets[s].random) seed = ", seed " + std::to_string(sets[s].seed);
    std::fprintf(out, "\n%s: %s (%zu values%s)\n", sets[s].name.c_str(), sets[s].description.c_str(),
                 sets[s].values.size(), seed.c_str());
    std::fprintf(out, "  %-46s %9s %9s %9s %9s %9s %10s\n", "converter", "exact %", "1 off %", "at ties", "further %",
                 "no number", "largest");
    for (size_t r = 0; r < rows.size(); ++r) {
      const AuditTally& t = tallies[r][s];
      // "at ties" is a part of "1 off" and not a further kind: of 10 values, 8 exact and 2 one
      // off, both at ties, read 80, 20 and 20. "no number" is a plain count. The closing note
      // judges this set alone, so a row may carry it on one set and not on another.
      std::fprintf(out, "  %-46s %9.4f %9.4f %9.4f %9.4f %9llu %10.4g%s\n", rows[r].label.c_str(),
                   Share(t.exact, t.count), Share(t.one_off, t.count), Share(t.one_off_at_ties, t.count),
                   Share(t.further_off, t.count),
                   static_cast<unsigned long long>(t.no_number), t.max_error_units,
                   MeetsDemand(rows[r], t) ? "" : "  NOT AS DEMANDED");
    }
  }
  std::fprintf(out, "\nOne example of each kind of miss:\n");
  for (size_t r = 0; r < rows.size(); ++r) {
    for (size_t s = 0; s < sets.size(); ++s) {
      const AuditTally& t = tallies[r][s];
      // Holds pointers so that no example is copied; the three pairs must deduce to one type for
      // the braced list to compile.
      for (const auto& [kind, example] : {std::pair{"1 off", &t.one_off_example},
                                          std::pair{"further", &t.further_off_example},
                                          std::pair{"no number", &t.no_number_example}}) {
        if (!example->present) continue;
        std::fprintf(out, "  %-46s %-10s %-9s %s gives \"%s\", correctly rounded %s\n", rows[r].label.c_str(),
                     sets[s].name.c_str(), kind, example->value.c_str(), example->text.c_str(),
                     example->reference.c_str());
      }
    }
  }
}

// Name, digits and `ours` are read through rows[r].converter, so it must not be null here,
// although the printed table and MeetsDemand do without it.
nlohmann::json AccuracyJson(fpbench::RealType type, const std::vector<AuditRow>& rows,
                            const std::vector<ValueSet>& sets, const AuditTallies& tallies) {
  nlohmann::json json;
  json["type"] = fpbench::RealTypeName(type);
  for (const ValueSet& set : sets)
    json["sets"].push_back({{"name", set.name}, {"description", set.description}, {"values", set.values.size()},
                            {"seed", set.random ? nlohmann::json(set.seed) : nlohmann::json(nullptr)}});
  for (size_t r = 0; r < rows.size(); ++r) {
    nlohmann::json row = {{"converter", rows[r].label},
                          {"name", rows[r].converter->name},
                          {"digits", DigitsName(rows[r].converter->digits)},
                          {"ours", rows[r].converter->ours},
                          {"demand", DemandName(rows[r].demand)}};
    // Keyed by set name, so two sets of one name would leave only the later tally. AccuracyCsv
    // looks tallies up by the same name and reads the keys that the tally's conversion to JSON
    // gives them.
    for (size_t s = 0; s < sets.size(); ++s) row["sets"][sets[s].name] = tallies[r][s];
    json["rows"].push_back(row);
  }
  json["demands_met"] = DemandsMet(rows, tallies);
  return json;
}

// A CSV field in quotes, its quotes doubled.
std::string Quoted(const std::string& text) {
  // The quotes keep a comma in the text from splitting the field: a "b", c becomes "a ""b"", c".
  std::string out = "\"";
  for (char ch : text) out += ch == '"' ? std::string("\"\"") : std::string(1, ch);
  return out + "\"";
}

// ",12.3456": a CSV column's number.
std::string CsvNumber(double number) {
  char text[32];
  std::snprintf(text, sizeof text, ",%.4f", number);
  return text;
}

// The figures are const, and operator[] on a const json object adds no missing key, so every key
// read here must be present. Type and digits go in unquoted and must hold no comma.
std::string TimingCsv(const nlohmann::json& figures) {
  std::string csv =
      "type,digits,set,converter,ours,ticks_median,ticks_min,ticks_max,core_cycles_median,core_cycles_min,"
      "core_cycles_max,ratio_median,ratio_min,ratio_max,ratio_base\n";
  for (const nlohmann::json& f : figures) {
    csv += f["type"].get<std::string>() + "," + f["digits"].get<std::string>() + "," + Quoted(f["set"]) + "," +
           Quoted(f["converter"]) + "," + (f["ours"].get<bool>() ? "1" : "0");
    // Nine numbers, in the order of the column names above: reordering either list means
    // reordering the names.
    for (const char* figure : {"ticks", "core_cycles", "ratio"})
      for (const char* statistic : {"median", "min", "max"}) csv += CsvNumber(f[figure][statistic].get<double>());
    csv += "," + Quoted(f["ratio_base"]) + "\n";
  }
  return csv;
}

std::string AccuracyCsv(const nlohmann::json& types) {
  std::string csv =
      "type,digits,set,converter,ours,demand,values,exact_percent,one_off_percent,at_ties_percent,"
      "further_off_percent,no_number,largest_error_units\n";
  for (const nlohmann::json& type : types) {
    for (const nlohmann::json& row : type["rows"]) {
      // Follows the type's list of sets and not the row's own object, whose keys nlohmann::json
      // sorts by name, so the lines keep the order in which the sets were given.
      for (const nlohmann::json& set : type["sets"]) {
        const nlohmann::json& t = row["sets"][set["name"].get<std::string>()];
        const uint64_t count = t["count"];
        csv += type["type"].get<std::string>() + "," + row["digits"].get<std::string>() + "," + Quoted(set["name"]) +
               "," + Quoted(row["converter"]) + "," + (row["ours"].get<bool>() ? "1" : "0") + "," +
               row["demand"].get<std::string>() + "," + std::to_string(count);
        // Percentages are worked out from the counts again: 999 of 1000 gives ",99.9000".
        for (const char* kind : {"exact", "one_off", "one_off_at_ties", "further_off"})
          csv += CsvNumber(Share(t[kind], count));
        csv += "," + std::to_string(t["no_number"].get<uint64_t>()) + CsvNumber(t["max_error_units"]) + "\n";
      }
    }
  }
  return csv;
}

// The sum must reach the full count, so a value further off or without a number fails both exact
// demands by being absent from it. An empty tally, 0 of 0, meets every demand.
bool MeetsDemand(const AuditRow& row, const AuditTally& tally) {
  switch (row.demand) {
    case Demand::kNone: return true;
    case Demand::kExact: return tally.exact == tally.count;
    case Demand::kExactBesideTies: return tally.exact + tally.one_off_at_ties == tally.count;
  }
  return false;
}

// Stops at the first tally that falls short; with no rows the answer is true. `tallies` is indexed
// by row number and needs an entry for each row.
bool DemandsMet(const std::vector<AuditRow>& rows, const AuditTallies& tallies) {
  for (size_t r = 0; r < rows.size(); ++r)
    for (const AuditTally& tally : tallies[r])
      if (!MeetsDemand(rows[r], tally)) return false;
  return true;
}

}  // namespace fpbench::peers
