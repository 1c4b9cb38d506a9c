// One call of float$ or float$fast from a given starting state, and the
// comparison of what two such calls leave behind: their whole result
// buffers, the operand slots, and the x87 state (control word, exception
// and stack-fault flags, stack top, tags, and the contents of every
// register in use; not the condition codes, which only say what the last
// comparison found). Shared by fast_float_check, exact_check and the unit
// tests.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "floatdollar/float_dollar.h"
#include "platform/result_buffer.h"
#include "platform/real_types.h"
#include "platform/x87.h"

namespace fpbench::comparison {

struct Case {
  const char* format;  // nullptr: 7 digits, no prefix or suffix
  uintptr_t source;    // REAL8 address with empty slots, else the descriptor
  uintptr_t slots[kOperandSlotCount];
};

struct StartingState {
  int registers_in_use;  // 0 to 8, ST(0) = the first of kRegisterContents
  uint16_t control_word;
  bool clear_ready_word;
  // Exception flags already set at the call, as earlier work leaves them
  // (the precision flag after any earlier conversion); only those that the
  // control word masks are set, since an unmasked one would be pending.
  uint16_t flags_before = 0;
};

// The precision flag, which every conversion of a non-zero number raises.
inline constexpr uint16_t kPrecisionFlag = 0x0020;

// Sets exception flags in the status word through an environment image.
// Stack effect: none.
inline void SetExceptionFlags(uint16_t flags) {
  X87Environment image;
  asm volatile("fnstenv %0" : "=m"(image));  // also masks every exception, until the fldenv
  image.status_word = static_cast<uint16_t>(image.status_word | flags);
  asm volatile("fldenv %0" ::"m"(image));
}

// What a caller may have in its registers: numbers and the odd encodings.
inline constexpr REAL10 kRegisterContents[8] = {
    {0x8000000000000000ull, 0x3FFF},  // 1
    {0xC000000000000000ull, 0xFFFF},  // the default NaN
    {0x8000000000000000ull, 0x7FFF},  // infinity
    {0x0000000000000001ull, 0x0000},  // the smallest denormal
    {0x0000000000000000ull, 0x8000},  // -0
    {0xA000000000000000ull, 0x4002},  // 10
    {0x4000000000000000ull, 0x4000},  // an unnormal
    {0xFFFFFFFFFFFFFFFFull, 0x7FFE},  // the largest REAL10
};

// What a call leaves behind, for the comparison.
struct Outcome {
  char text[kResultBufferSize];
  uintptr_t slots[kOperandSlotCount];
  X87State x87;
};

using Converter = char* (*)(const char*, uintptr_t);

// ResultBuffer starts from the same bytes for both: a converter that left
// earlier text standing would show it.
inline constexpr char kBufferFill = '#';

inline void Run(Converter convert, const Case& c, const StartingState& state, Outcome* out) {
  std::memset(ResultBuffer, kBufferFill, kResultBufferSize);
  std::memcpy(OperandSlots, c.slots, sizeof OperandSlots);
  if (state.clear_ready_word) ClearPowerTableReadyWord();
  X87Reset();
  // Stack effect: pushes registers_in_use, the last of them ending at ST(0).
  for (int i = state.registers_in_use - 1; i >= 0; --i)
    asm volatile("fldt %0" ::"m"(kRegisterContents[i]));
  X87LoadControlWord(state.control_word);
  const uint16_t masked_flags = state.flags_before & state.control_word & kX87ExceptionFlagsMask;
  if (masked_flags != 0) SetExceptionFlags(masked_flags);
  convert(c.format, c.source);
  X87PeekState(&out->x87);
  X87Reset();
  std::memcpy(out->text, ResultBuffer, kResultBufferSize);
  std::memcpy(out->slots, OperandSlots, sizeof OperandSlots);
  std::memset(OperandSlots, 0, sizeof OperandSlots);
}

// Status word bits compared: the exception flags, stack fault, error
// summary and the stack top.
inline constexpr uint16_t kComparedStatusBits = 0x00FF | 0x3800;

inline unsigned TagOf(const X87State& s, int st) { return X87TagOf(s, static_cast<unsigned>(st)); }

// Empty when the two agree, else what differs.
inline std::string Difference(const Outcome& a, const Outcome& b) {
  std::string why;
  // The whole buffer, not the text up to its terminator: both runs start
  // from the same fill (Run), and a store behind the terminator is a fault
  // too (it overwrites what a caller keeps there).
  if (std::memcmp(a.text, b.text, kResultBufferSize) != 0) why += " text";
  if (std::memcmp(a.slots, b.slots, sizeof a.slots) != 0) why += " slots";
  if (a.x87.control_word != b.x87.control_word) why += " control-word";
  if ((a.x87.status_word & kComparedStatusBits) != (b.x87.status_word & kComparedStatusBits))
    why += " status";
  for (int st = 0; st < 8; ++st) {
    if (TagOf(a.x87, st) != TagOf(b.x87, st)) {
      why += " tag-ST(" + std::to_string(st) + ")";
    } else if (TagOf(a.x87, st) != 3 && std::memcmp(a.x87.registers[st], b.x87.registers[st], 10) != 0) {
      why += " ST(" + std::to_string(st) + ")";
    }
  }
  return why;
}

// Format texts that show float$'s reading of them: prefixes and suffixes
// with escapes, texts without "%", texts that end early, prefixes and
// suffixes long enough to fill ResultBuffer.
inline std::vector<std::string> FormatTextCases() {
  return {
      "", "%f", "x=%3f", "%3f units", "a\\nb%f", "a\\tb%f\\t\\n", "\\x\\\\%f", "\\%f", "%f%f", "%f\\",
      "%3f\\n%", "%ff", "no percent ", "trailing \\", "x=%", "x=%3", "x=%f",
      std::string(400, 'x') + "%f", std::string(400, 'x'), std::string(300, 'x') + "%f!",
      std::string(315, 'x') + "%f", std::string(318, 'x') + "\\n%f", "%f" + std::string(400, 'y'),
      "%f" + std::string(309, 'y') + "\\n", std::string(200, 'x') + "%Jf" + std::string(200, 'y'),
      std::string(300, 'x') + "%Jf", std::string(290, 'x') + "%2f"};
}

inline std::string Printable(const char* text) {
  std::string out;
  for (size_t i = 0; i < kResultBufferSize && text[i] != 0; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

}  // namespace fpbench::comparison
