// The catalogue of contestants: one entry per converter with what a program
// needs to know to call it for one value, to offer it by name, and to check
// what it promises. fpconv, the tests and the scripts read this table; the
// fixed report's timed loops call the converters directly, because an
// indirect call in a timed loop would change the figures.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/real_types.h"

namespace fpbench {

enum class RealType : uint8_t { kReal4, kReal8, kReal10 };
inline constexpr RealType kRealTypes[] = {RealType::kReal4, RealType::kReal8, RealType::kReal10};
inline constexpr unsigned TypeBit(RealType t) { return 1u << static_cast<unsigned>(t); }

// "real4", "real8", "real10": the spelling of fpconv's --type and of --list.
const char* RealTypeName(RealType type);

// One value in the bytes of its type; only the member that `type` names is read.
struct Operand {
  RealType type;
  REAL4 real4;
  REAL8 real8;
  REAL10 real10;
};
inline Operand OperandOf(REAL4 x) { return {RealType::kReal4, x, 0, {}}; }
inline Operand OperandOf(REAL8 x) { return {RealType::kReal8, 0, x, {}}; }
inline Operand OperandOf(REAL10 x) { return {RealType::kReal10, 0, 0, x}; }

// The settings a contestant may take besides its operand; each contestant
// reads only those its `options` name and ignores the others.
enum class Option : uint8_t { kFormat, kDecimals, kWidth, kScientific };
inline constexpr Option kOptions[] = {Option::kFormat, Option::kDecimals, Option::kWidth, Option::kScientific};
inline constexpr unsigned OptionBit(Option o) { return 1u << static_cast<unsigned>(o); }

// "format", "decimals", "width", "scientific": fpconv's option names without "--".
const char* OptionName(Option option);

struct ConversionOptions {
  const char* format = nullptr;  // float$ format text, zero-terminated, or none
  uint32_t decimals = 6;         // LibRealToText decimals, 0 to 255 (it clamps to 15)
  uint32_t width = 0;            // LibRealToText field width, 0 to 255 (it clamps to 17)
  bool scientific = false;       // LibRealToText scientific layout
};

// What a call does to the caller's x87 registers and control word.
enum class X87Promise {
  kPreservesAll,          // every register holds its bits afterwards, even with all eight in use
  kTrashesThreeAboveTop,  // needs the three positions above the caller's top and leaves them
                          // empty: with more than five in use the deepest ones are lost
  kUsesNoX87,             // executes no x87 instruction: the whole state stays as it was
  kSavesWholeState,       // saves and restores the whole state, flags and tags included
  kCLibrary,              // no promise beyond the calling convention: an empty unit stays empty
};

// "preserves-all", "trashes-three-above-top", "uses-no-x87",
// "saves-whole-state", "c-library": the spelling of --list.
const char* X87PromiseName(X87Promise promise);

// Where a contestant places its last digit, and how a caller asks it for
// another precision. fpbench-peers and the tests take a contestant's
// contract from here, so a new entry with one of these contracts joins them
// without a line of theirs naming it.
enum class DigitLayout : uint8_t {
  kSignificant,  // `digits` significant digits (fewer only where trailing zeros are dropped)
  kDecimals,     // `digits` digits after the point, but at most max_significant in all
};

enum class PrecisionOption : uint8_t {
  kNone,           // the default call's precision only
  kPrecisionCode,  // a format text "%<code>f" (FloatDollarFormatFor), 1 to max_precision digits
  // Scientific layout with digits - 1 decimals: one digit before the point,
  // so 1 to max_precision significant digits.
  kScientificDecimals,
};

enum class Rounding : uint8_t {
  kWithinOneUnit,  // the last digit may be one unit off the correctly rounded one
  kCorrect,        // correctly rounded to nearest, ties to even
};

struct DigitContract {
  DigitLayout layout;
  int digits;           // significant digits or decimals of the default call (no option given)
  int max_significant;  // the most significant digits a text shows, 0 for no limit beyond `digits`
  PrecisionOption precision_option;
  int max_precision;  // the most significant digits the option can ask for
  Rounding rounding;
  // The most significant digits whose last one keeps `rounding`; a longer
  // text keeps it at that digit, and its further digits are the
  // arithmetic's own (float$ reaches 19 digits, but with the errors of its
  // 64-bit arithmetic beyond the 15th).
  int rounding_digits;
};

// "significant", "decimals"; "none", "precision-code", "scientific-decimals";
// "within-one-unit", "correct".
const char* DigitLayoutName(DigitLayout layout);
const char* PrecisionOptionName(PrecisionOption option);
const char* RoundingName(Rounding rounding);

struct Contestant {
  const char* name;          // as fpconv and the README spell it
  const char* alias;         // another name fpconv accepts, or nullptr
  const char* report_label;  // the name the fixed report gives its rows, or nullptr
  unsigned types;            // the TypeBit of every type it takes
  RealType default_type;     // the type fpconv reads values as when none is chosen
  unsigned options;          // the OptionBit of every option it reads
  bool has_result;           // whether its return value means something (else 0)
  int max_text_length;       // characters of its longest text, the terminator not counted
  // The text it writes for a value it cannot convert (beyond the range its
  // arithmetic reaches), or nullptr where it converts every value.
  const char* refusal_text;
  X87Promise promise;
  // Takes a path of its own when it finds the x87 unit empty (the C++
  // calling convention's state), so a benchmark times it from both states.
  bool own_path_for_empty_unit;
  DigitContract digit_contract;
  // Converts one operand (of one of `types`) and writes the zero-terminated
  // text at dest, which holds max_text_length + 1 bytes. Returns the
  // converter's result, 0 where it has none. The caller arranges the x87
  // unit and, for float$, clears what it hands back afterwards.
  int32_t (*convert)(const Operand& operand, const ConversionOptions& options, char* dest);
  const char* source;  // its file pair without extension ("contestants/r8_to_str"), or nullptr
};

std::span<const Contestant> Contestants();

// Whether the contestant writes `digits` significant digits in one of its
// calls, and the options of that call: the default call where it gives
// those digits, else the precision option's.
bool TakesSignificantDigits(const Contestant& contestant, int digits);
ConversionOptions OptionsForSignificantDigits(const Contestant& contestant, int digits);

// The contestant of that name or alias, compared without regard to ASCII
// case, or nullptr.
const Contestant* FindContestant(std::string_view name);

}  // namespace fpbench
