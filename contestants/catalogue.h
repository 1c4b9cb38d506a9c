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

struct Contestant {
  const char* name;          // as fpconv and the README spell it
  const char* alias;         // another name fpconv accepts, or nullptr
  const char* report_label;  // the name the fixed report gives its rows, or nullptr
  unsigned types;            // the TypeBit of every type it takes
  RealType default_type;     // the type fpconv reads values as when none is chosen
  unsigned options;          // the OptionBit of every option it reads
  bool has_result;           // whether its return value means something (else 0)
  int max_text_length;       // characters of its longest text, the terminator not counted
  X87Promise promise;
  // Converts one operand (of one of `types`) and writes the zero-terminated
  // text at dest, which holds max_text_length + 1 bytes. Returns the
  // converter's result, 0 where it has none. The caller arranges the x87
  // unit and, for float$, clears what it hands back afterwards.
  int32_t (*convert)(const Operand& operand, const ConversionOptions& options, char* dest);
  const char* source;  // its file pair without extension ("contestants/r8_to_str"), or nullptr
};

std::span<const Contestant> Contestants();

// The contestant of that name or alias, compared without regard to ASCII
// case, or nullptr.
const Contestant* FindContestant(std::string_view name);

}  // namespace fpbench
