// The accuracy audit: every audit row on every value of every accuracy set,
// judged against the correctly rounded decimal, spread over worker processes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "peers/checks.h"
#include "peers/value_sets.h"

namespace fpbench::peers {

struct MissExample {
  bool present = false;
  std::string value;  // as ValueText writes it
  std::string text;
  std::string reference;
  double error_units = 0;
};

// The verdicts of one row on one set.
struct AuditTally {
  uint64_t count = 0;
  uint64_t exact = 0;
  uint64_t one_off = 0;
  uint64_t one_off_at_ties = 0;  // of one_off: values exactly halfway
  uint64_t further_off = 0;
  uint64_t no_number = 0;  // texts that are no decimal number
  double max_error_units = 0;
  MissExample one_off_example;
  MissExample further_off_example;
  MissExample no_number_example;

  void Add(const fpbench::Operand& value, const char* text, const Judgement& judgement);
  // Adds another tally's counts; its examples fill the ones still missing.
  void Merge(const AuditTally& other);
};

void to_json(nlohmann::json& json, const MissExample& example);
void from_json(const nlohmann::json& json, MissExample& example);
void to_json(nlohmann::json& json, const AuditTally& tally);
void from_json(const nlohmann::json& json, AuditTally& tally);

// tallies[row][set]
using AuditTallies = std::vector<std::vector<AuditTally>>;

// Judges rows over sets on this thread, values [begin, end) of each set.
// `progress`, when given, is raised by the count of values done.
AuditTallies AuditSlice(const std::vector<AuditRow>& rows, const std::vector<ValueSet>& sets, double begin,
                        double end, uint64_t* progress = nullptr);

// The whole audit in `workers` processes, each with its own ResultBuffer,
// OperandSlots and x87 unit (ours share static state, so threads would race
// on it); progress on standard error when `show_progress`. No worker
// outlives the program, however it ends; a failure to start one ends the
// others and throws.
AuditTallies RunAccuracy(const std::vector<AuditRow>& rows, const std::vector<ValueSet>& sets, int workers,
                         bool show_progress);

}  // namespace fpbench::peers
