// What the fuzz targets share: reading the input, reporting a violated
// property, guarded destinations, and arranging and reading the x87 unit.
//
// A property that fails aborts the process after printing what was being
// checked; libFuzzer then keeps the input as a crash file, which replays
// with `<target> crash-file`.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/real_types.h"
#include "platform/x87.h"

namespace fpbench::fuzz {

// --- Input ----------------------------------------------------------------------

// Reads little-endian fields from the front of the input. Past its end every
// byte reads as zero, so a short input is a valid input with zero fields and
// the seed files can stay small.
class ByteReader {
 public:
  ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  uint8_t U8() { return pos_ < size_ ? data_[pos_++] : (++pos_, 0); }
  // Each field reads its low part first; the reads are sequenced apart
  // because the operands of one expression are not.
  uint16_t U16() {
    const uint16_t low = U8();
    return static_cast<uint16_t>(low | U8() << 8);
  }
  uint32_t U32() {
    const uint32_t low = U16();
    return low | static_cast<uint32_t>(U16()) << 16;
  }
  uint64_t U64() {
    const uint64_t low = U32();
    return low | static_cast<uint64_t>(U32()) << 32;
  }
  REAL10 Real10() {
    REAL10 value;
    value.significand = U64();
    value.sign_exponent = U16();
    return value;
  }
  size_t Remaining() const { return pos_ < size_ ? size_ - pos_ : 0; }
  // The unread bytes, consumed.
  std::string Rest() {
    std::string rest;
    if (pos_ < size_) rest.assign(reinterpret_cast<const char*>(data_ + pos_), size_ - pos_);
    pos_ = size_;
    return rest;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// --- Reporting ------------------------------------------------------------------

// A description of the current input and call, printed with any failure.
inline std::string& Context() {
  static std::string context;
  return context;
}

// printf into a std::string. The targets pass integers and texts only.
[[gnu::format(printf, 1, 2)]] inline std::string Format(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

[[noreturn]] inline void Fail(const char* file, int line, const std::string& what) {
  std::fprintf(stderr, "\n*** property violated at %s:%d: %s\n%s\n", file, line, what.c_str(),
               Context().c_str());
  std::abort();
}

#define FPBENCH_FUZZ_CHECK(condition, ...)                                        \
  do {                                                                            \
    if (!(condition))                                                             \
      ::fpbench::fuzz::Fail(__FILE__, __LINE__,                                   \
                            #condition " | " + ::fpbench::fuzz::Format(__VA_ARGS__)); \
  } while (0)

// A text shown with its control characters escaped, for the reports.
inline std::string Printable(const std::string& text) {
  std::string shown;
  for (unsigned char c : text) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      shown += static_cast<char>(c);
    } else {
      shown += Format("\\x%02X", c);
    }
  }
  return shown;
}

inline std::string Real10Hex(const REAL10& value) {
  return Format("0x%04X%016llX", value.sign_exponent, static_cast<unsigned long long>(value.significand));
}

// --- Guarded destinations -------------------------------------------------------

// Fills a destination before a call; a byte the converter did not write
// still holds it afterwards. 0xA5 is neither a zero nor an ASCII character.
inline constexpr unsigned char kGuardByte = 0xA5;

inline void FillGuard(void* area, size_t size) { std::memset(area, kGuardByte, size); }

// The text at area: its terminator must lie within the first
// max_length + 1 bytes and every byte behind it, up to area_size, must still
// be the guard. Returns the text.
//
// A converter that writes its digits first and trims trailing ones by moving
// back may leave them behind the terminator: `trimmed_characters` lists
// what may stand there, within the max_length + 1 bytes it may use.
inline std::string CheckedText(const char* area, size_t area_size, size_t max_length, const char* who,
                               const char* trimmed_characters = "") {
  const void* end = std::memchr(area, '\0', max_length + 1);
  FPBENCH_FUZZ_CHECK(end != nullptr, "%s: no terminator within %zu characters", who, max_length);
  const size_t length = static_cast<const char*>(end) - area;
  size_t first_guarded = length + 1;
  if (*trimmed_characters != '\0') {
    while (first_guarded <= max_length && area[first_guarded] != '\0' &&
           std::strchr(trimmed_characters, area[first_guarded]) != nullptr) {
      ++first_guarded;
    }
  }
  for (size_t i = first_guarded; i < area_size; ++i) {
    FPBENCH_FUZZ_CHECK(static_cast<unsigned char>(area[i]) == kGuardByte,
               "%s: byte %zu behind the text of %zu characters was written (0x%02X)", who, i, length,
               static_cast<unsigned char>(area[i]));
  }
  return std::string(area, length);
}

// --- The x87 unit ---------------------------------------------------------------

inline REAL10 Real10FromInt(int64_t v) {
  // Exact for |v| < 2^63: the magnitude normalised to the explicit-bit significand.
  REAL10 r{0, 0};
  if (v == 0) return r;
  const uint64_t m = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  const int shift = __builtin_clzll(m);
  r.significand = m << shift;
  r.sign_exponent = static_cast<uint16_t>((v < 0 ? 0x8000 : 0) | (16383 + 63 - shift));
  return r;
}

// What the unit holds when a converter is called: a caller's control word,
// some exception flags and condition codes, and up to eight registers.
struct UnitSetup {
  uint16_t control_word = kX87DefaultControlWord;
  uint16_t status_bits = 0;  // within kSettableStatusBits
  int occupied = 0;          // 0 to 8, the registers in use for the chosen run
  REAL10 registers[8];       // ST(0) first
};

// Flags IE..PE, the stack fault and C0..C3. The summary bit (7) stays clear:
// with every exception masked it is never set, and set it would fault the
// next waiting instruction.
inline constexpr uint16_t kSettableStatusBits = 0x007F | 0x0100 | 0x0200 | 0x0400 | 0x4000;

// Whether a target's callers may unmask exceptions in their control word.
enum class CallerMasks { kAllMasked, kAny };

// The exceptions a caller unmasks, by bits 5-7 of the control byte (with
// CallerMasks::kAny): none, each of IE, ZE and PE alone, the three that
// signal real errors (IE, ZE, OE), the two of tiny values (DE, UE), OE with
// UE, and all six. Flag bits are those of the masks: IE 0x01, DE 0x02,
// ZE 0x04, OE 0x08, UE 0x10, PE 0x20.
inline constexpr uint16_t kUnmaskedExceptionSets[8] = {0x00, 0x01, 0x04, 0x20, 0x0D, 0x12, 0x18, 0x3F};

// Three bytes and up to eight REAL10: a caller's control word (any
// precision and rounding; exceptions masked, or with CallerMasks::kAny
// unmasked as bits 5-7 say), status bits, the number of registers in use
// and their bit patterns. Registers the input has no bytes for hold 1, 2,
// 3 ... as the harness's stack fill leaves them.
inline UnitSetup ReadUnitSetup(ByteReader& in, CallerMasks masks = CallerMasks::kAllMasked) {
  UnitSetup setup;
  const uint8_t control = in.U8();
  // Precision field 01 is reserved: the three real ones are 00 (24-bit),
  // 10 (53-bit), 11 (64-bit). 0x7F: the six masks and bit 6, as after reset.
  static constexpr uint16_t kPrecision[4] = {0x0300, 0x0000, 0x0200, 0x0300};
  const uint16_t unmasked = masks == CallerMasks::kAny ? kUnmaskedExceptionSets[control >> 5] : 0;
  setup.control_word = static_cast<uint16_t>((0x007F & ~unmasked) | kPrecision[control & 3] |
                                             ((control >> 2) & 3) << 10 | ((control >> 4) & 1) << 12);
  setup.status_bits = static_cast<uint16_t>(in.U8() * 0x0101u) & kSettableStatusBits;
  // A caller holds no flag of an unmasked exception (it would be pending,
  // to fault at the next waiting instruction), nor a stack fault without
  // its invalid operation.
  const uint16_t dropped = unmasked | ((unmasked & kX87InvalidOperationFlag) != 0 ? kX87StackFaultFlag : 0);
  setup.status_bits &= static_cast<uint16_t>(~dropped);
  setup.occupied = in.U8() % 9;
  for (int i = 0; i < 8; ++i) setup.registers[i] = in.Remaining() >= 10 ? in.Real10() : Real10FromInt(i + 1);
  return setup;
}

// Whether a control word unmasks at least one exception.
inline bool UnmasksAnException(uint16_t control_word) {
  return (control_word & kX87ExceptionMasks) != kX87ExceptionMasks;
}

// The fnstenv image: the first 28 bytes of the fnsave one.
struct X87Environment {
  uint16_t control_word, reserved0, status_word, reserved1, tag_word, reserved2;
  uint32_t instruction_pointer;
  uint16_t code_selector, opcode;
  uint32_t operand_pointer;
  uint16_t operand_selector, reserved3;
};
static_assert(sizeof(X87Environment) == 28, "fnstenv image is 28 bytes");

// Resets the unit and loads the setup's control word, its first `occupied`
// registers (ST(0) = registers[0]) and its status bits.
inline void ArrangeUnit(const UnitSetup& setup, int occupied) {
  X87Reset();
  X87LoadControlWord(setup.control_word);
  for (int i = occupied - 1; i >= 0; --i) {
    // Loads a REAL10 bit for bit, whatever its encoding. Stack effect: +1.
    asm volatile("fldt %0" ::"m"(setup.registers[i]));
  }
  X87Environment environment;
  // Stack effect: none (fnstenv masks all exceptions, which fldenv undoes).
  asm volatile("fnstenv %0" : "=m"(environment));
  environment.status_word =
      static_cast<uint16_t>((environment.status_word & ~kSettableStatusBits) | setup.status_bits);
  asm volatile("fldenv %0" ::"m"(environment));
}

inline X87State Snapshot() {
  X87State state;
  X87PeekState(&state);
  return state;
}

inline REAL10 RegisterOf(const X87State& state, int st) {
  REAL10 value;
  std::memcpy(&value, state.registers[st], sizeof value);
  return value;
}

// Tag of ST(i): 0 valid, 1 zero, 2 special, 3 empty.
inline unsigned TagOf(const X87State& state, int st) { return X87TagOf(state, static_cast<unsigned>(st)); }

inline bool IsEmpty(const X87State& state, int st) { return TagOf(state, st) == 3; }

inline int OccupiedCount(const X87State& state) {
  int count = 0;
  for (int st = 0; st < 8; ++st) count += !IsEmpty(state, st);
  return count;
}

// The state a caller can rely on: control word, status word, tag word and
// all eight registers' bits. The last-instruction and operand pointers are
// left out: a context switch need not keep them (on AMD processors the
// kernel's save and restore does not), so they can change between two
// snapshots with no x87 instruction in between.
inline bool SameArchitecturalState(const X87State& a, const X87State& b) {
  return a.control_word == b.control_word && a.status_word == b.status_word && a.tag_word == b.tag_word &&
         std::memcmp(a.registers, b.registers, sizeof a.registers) == 0;
}

// ST(i) of two images holds the same: both empty, or the same tag and bits.
inline bool SameRegister(const X87State& a, const X87State& b, int st) {
  if (TagOf(a, st) != TagOf(b, st)) return false;
  if (IsEmpty(a, st)) return true;
  return std::memcmp(a.registers[st], b.registers[st], 10) == 0;
}

inline std::string DescribeUnit(const X87State& state) {
  std::string text = Format("cw=%04X sw=%04X tw=%04X top=%u ip=%04X:%08X op=%03X dp=%04X:%08X",
                            state.control_word, state.status_word, state.tag_word, X87StackTop(state.status_word),
                            state.code_selector, state.instruction_pointer, state.opcode, state.operand_selector,
                            state.operand_pointer);
  for (int st = 0; st < 8; ++st) {
    text += IsEmpty(state, st) ? Format(" st%d=empty", st) : Format(" st%d=%s", st, Real10Hex(RegisterOf(state, st)).c_str());
  }
  return text;
}

// The value the unit puts in a register it stores while empty: the real
// indefinite, a negative quiet NaN.
inline constexpr REAL10 kX87DefaultNan = {0xC000000000000000ull, 0xFFFF};

}  // namespace fpbench::fuzz
