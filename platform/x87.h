// The x87 operations that the harness and the tests apply to the unit as a
// whole. Converters keep their own instructions in their own files.
//
// No block here names an x87 register as an operand or clobber: the compiler
// never uses the x87 unit in the benchmark's code (no long double), so the
// register stack belongs to the code that loads it, across asm blocks.
//
// The project's rule for `memory` clobbers, here and in every file: a block
// names the memory it reads and writes as operands ("m", "=m", "+m") and
// carries no clobber for it. A block carries "memory" only where ordinary
// loads and stores must not move across it: it reads or writes memory that
// no operand names (an address in a register), it bounds a measurement
// (serialising instruction, time-stamp read, loop tail, compiler barrier),
// or it can fault into a signal handler (fwait).
#pragma once

#include <cstdint>

namespace fpbench {

// Memory image written by fnstenv and read by fldenv: the 28-byte
// environment in the 32-bit protected-mode layout.
struct X87Environment {
  uint16_t control_word;
  uint16_t reserved0;
  uint16_t status_word;
  uint16_t reserved1;
  uint16_t tag_word;  // two bits per physical register: 00 valid, 01 zero, 10 special, 11 empty
  uint16_t reserved2;
  uint32_t instruction_pointer;
  uint16_t code_selector;
  uint16_t opcode;
  uint32_t operand_pointer;
  uint16_t operand_selector;
  uint16_t reserved3;
};
static_assert(sizeof(X87Environment) == 28, "fnstenv image is 28 bytes");

// Memory image written by fnsave and read by frstor: the environment, then
// ST(0) to ST(7), 10 bytes each.
struct X87State : X87Environment {
  uint8_t registers[8][10];  // ST(0) first
};
static_assert(sizeof(X87State) == 108, "fnsave image is 108 bytes");

// Control-word fields.
inline constexpr uint16_t kX87DefaultControlWord = 0x037F;  // fninit: nearest, 64-bit, all masked
// Bits 0 to 5 mask IE DE ZE OE UE PE; a clear bit lets that exception fault.
inline constexpr uint16_t kX87ExceptionMasks = 0x003F;
inline constexpr uint16_t kX87PrecisionField = 0x0300;  // 00 24-bit, 10 53-bit, 11 64-bit
inline constexpr uint16_t kX87Precision53 = 0x0200;
inline constexpr uint16_t kX87Precision64 = 0x0300;
inline constexpr uint16_t kX87RoundingField = 0x0C00;  // 00 nearest, 01 down, 10 up, 11 toward zero
inline constexpr uint16_t kX87RoundDown = 0x0400;
static_assert((kX87DefaultControlWord & kX87ExceptionMasks) == kX87ExceptionMasks);

// Tag-word values, two bits per physical register.
inline constexpr unsigned kX87TagEmpty = 3;

// Status-word fields. An exception flag whose mask is clear sets ES (and B,
// which mirrors it), and the next waiting x87 instruction then faults.
inline constexpr uint16_t kX87ExceptionFlagsMask = 0x003F;  // IE DE ZE OE UE PE in the status word
inline constexpr uint16_t kX87InvalidOperationFlag = 0x0001;  // IE
inline constexpr uint16_t kX87StackFaultFlag = 0x0040;        // SF
inline constexpr uint16_t kX87ErrorSummaryFlag = 0x0080;      // ES
inline constexpr uint16_t kX87BusyFlag = 0x8000;              // B

// Condition codes of the status word, and the class of ST(0) as fxam
// reports it in C3, C2 and C0 (its sign goes to C1).
inline constexpr uint16_t kX87C0 = 0x0100;
inline constexpr uint16_t kX87C1 = 0x0200;
inline constexpr uint16_t kX87C2 = 0x0400;
inline constexpr uint16_t kX87C3 = 0x4000;
namespace fxam {
inline constexpr uint16_t kClassMask = kX87C3 | kX87C2 | kX87C0;
inline constexpr uint16_t kUnsupported = 0;  // unnormals, pseudo-NaNs, pseudo-infinities
inline constexpr uint16_t kNan = kX87C0;
inline constexpr uint16_t kNormal = kX87C2;
inline constexpr uint16_t kInfinity = kX87C2 | kX87C0;
inline constexpr uint16_t kZero = kX87C3;
inline constexpr uint16_t kEmpty = kX87C3 | kX87C0;
inline constexpr uint16_t kDenormal = kX87C3 | kX87C2;
inline constexpr uint16_t kNegative = kX87C1;
}  // namespace fxam

// Inside an asm block, after the instruction at local label 1 (the
// converters put it on each fldcw): records that instruction's address in
// the data section SECTION, as its distance from the record itself (which
// needs no relocation), so that a layout test can find every copy of the
// instruction that the compiler emitted. Adds no code.
#define FPBENCH_RECORD_LABEL_1(section)                 \
  ".pushsection " section ",\"a\",@progbits\n\t"      \
  ".balign 4\n\t"                                      \
  ".long 1b - .\n\t"                                   \
  ".popsection\n\t"

// The helpers below are always inline and use no SSE or x87 register of
// the compiler's: so they inline both into the converters, which are
// compiled with general-regs-only, and into any other caller (a plain
// inline function of another target would stay out of line there, in .text).
#pragma GCC push_options
#pragma GCC target("general-regs-only")

// Waits for pending exceptions, then initialises the unit: eight empty
// registers, control word 0x037F, flags clear. Stack effect: empties it.
// The fwait can fault, hence the memory clobber: stores before it are done
// when a SIGFPE handler runs.
[[gnu::always_inline]] inline void X87Reset() { asm volatile("fwait\n\tfninit" ::: "memory"); }

// Stores the whole state and initialises the unit, as fnsave does.
[[gnu::always_inline]] inline void X87SaveState(X87State* state) { asm volatile("fnsave %0" : "=m"(*state)); }

// Loads a whole state written by X87SaveState.
[[gnu::always_inline]] inline void X87RestoreState(const X87State* state) { asm volatile("frstor %0" ::"m"(*state)); }

// Reads the unit's state without disturbing it (fnsave followed by frstor).
[[gnu::always_inline]] inline void X87PeekState(X87State* state) {
  asm volatile("fnsave %0\n\tfrstor %0" : "=m"(*state));
}

[[gnu::always_inline]] inline uint16_t X87ControlWord() {
  uint16_t word;
  asm volatile("fnstcw %0" : "=m"(word));
  return word;
}

[[gnu::always_inline]] inline void X87LoadControlWord(uint16_t word) { asm volatile("fldcw %0" ::"m"(word)); }

[[gnu::always_inline]] inline uint16_t X87StatusWord() {
  uint16_t word;
  asm volatile("fnstsw %0" : "=m"(word));
  return word;
}

// Physical top-of-stack index, bits 11 to 13 of the status word.
[[gnu::always_inline]] inline unsigned X87StackTop(uint16_t status_word) { return (status_word >> 11) & 7u; }

// Tag of ST(i) in an fnstenv or fnsave image: 0 valid, 1 zero, 2 special,
// 3 (kX87TagEmpty) empty. The tag word counts physical registers, and ST(i)
// is physical register (top + i) mod 8.
[[gnu::always_inline]] inline unsigned X87TagOf(const X87Environment& image, unsigned st) {
  return (image.tag_word >> (2 * ((X87StackTop(image.status_word) + st) & 7u))) & 3u;
}

#pragma GCC pop_options

}  // namespace fpbench
