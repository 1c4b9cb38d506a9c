// The contestants of fpbench-peers: this project's converters beside
// today's, each with the name it goes by, the label of its row, the
// contract its texts are checked against, and one call that converts a
// REAL8 into ResultBuffer.
#pragma once

#include <vector>

#include "platform/real_types.h"

namespace peers {

// What a converter promises about its digits; decides how its texts are
// checked before timing and audited with --accuracy.
enum class Contract {
  kFloatDollar,    // 1 to 19 significant digits (7 by default), float$'s layouts
  kFloatToStr,     // 7 significant digits; whole numbers below 2^52 in full
  kR8ToStr,        // at most 15 significant digits, trailing zeros dropped
  kLibRealToText,  // fixed layout with a count of decimals, at most 16 significant digits
  kPrintfG7,       // the texts of "%.7g"
  kShortest,       // the shortest text that reads back as the value
};

// The x87 state that a converter meets when it is timed.
enum class X87Setup {
  kFullStack,   // all eight registers loaded, as in the timing table
  kEmptyStack,  // the unit reset: the C++ calling convention requires it
};

struct Contestant {
  const char* name;   // as fpconv calls it
  const char* label;  // the row's label
  Contract contract;
  X87Setup x87_setup;
  // Converts value into ResultBuffer, with the contract's default precision.
  void (*convert)(REAL8 value);
  // The same with another precision (float$: significant digits;
  // LibRealToText: decimals); null where the contract has no such choice.
  void (*convert_with_precision)(REAL8 value, int precision);
  // Rounds values exactly halfway away from zero where "%.7g" rounds them to even.
  bool ties_away_from_zero = false;
};

// This project's converters (the others are today's).
inline bool IsOurs(Contract contract) {
  return contract != Contract::kPrintfG7 && contract != Contract::kShortest;
}

// A converter whose library was not found at build time, and the Debian
// package that brings it.
struct LeftOut {
  const char* label;
  const char* package;
};

// This project's converters, then today's, in the order of the table.
const std::vector<Contestant>& Contestants();
const std::vector<LeftOut>& LeftOutContestants();

// The contestant every ratio is taken against: std::to_chars(general, 7).
const Contestant& RatioBase();

}  // namespace peers
