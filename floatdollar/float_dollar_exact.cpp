// float$exact: float$'s interface, its layouts and its texts, with the
// digits correctly rounded at every precision.
//
// The steps:
//   1. the prefix of the format text and its precision code (the shared
//      format_and_layout.h, as float$ reads them);
//   2. x from its bits: a REAL8 by address or a lone operand of any type is
//      read from memory, with no x87 instruction at all; a chain of two to
//      five operands is evaluated on the x87 unit as float$ evaluates it
//      (operand_chain.h, under float$'s working control word), inside an
//      fnsave/frstor pair that gives the caller its whole unit back;
//   3. the D correctly rounded digits and the decimal exponent from
//      ExactDigits (exact_digits.h), integer arithmetic on the bits;
//   4. float$'s layout for that decimal exponent (format_and_layout.h) and
//      the digits by WriteDigitLanes, then the suffix and the terminator.
// A rounding that carries into a new power of ten gives that power's
// exponent and D digits, where float$ shows D + 1.
//
// The power table of float$ is not used: kExactPowers is a constant table,
// so float$exact neither builds PowerTable nor reads its ready word.

#include "floatdollar/float_dollar_exact.h"

#include <cstdint>
#include <cstring>

#include "floatdollar/exact_digits.h"
#include "floatdollar/exact_text.h"
#include "floatdollar/float_dollar.h"
#include "floatdollar/format_and_layout.h"
#include "floatdollar/operand_chain.h"
#include "platform/real_types.h"
#include "platform/result_buffer.h"
#include "platform/x87.h"

// Bounds of float$exact's code section, as the GNU linker defines them.
extern "C" const char __start_floatdollar_exact_code[];
extern "C" const char __stop_floatdollar_exact_code[];

namespace fpbench {

// Its own section on a 4096-byte boundary, as float$'s and float$fast's, so
// that its page offsets depend on this file alone.
asm(".pushsection floatdollar_exact_code,\"ax\",@progbits\n\t.p2align 12\n\t.popsection");

namespace {

// Integer work only, like the digit core.
#pragma GCC push_options
#pragma GCC target("general-regs-only")

// ---------------------------------------------------------------------------
// float$exact's state and rare cases (static: the routine allocates nothing)

#define FPBENCH_FLOATDOLLAR_EXACT_CODE [[gnu::section("floatdollar_exact_code")]]
#define FPBENCH_RARE_CASE FPBENCH_FLOATDOLLAR_EXACT_CODE [[gnu::noinline, gnu::cold]]

X87State CallerState;  // the caller's whole unit while a chain is evaluated
uint16_t ChainControlWord;
REAL10 ChainResult;
// Where the number goes when a long prefix has filled ResultBuffer.
char OverflowNumber[kNumberRoom];

// float$'s working control word, under which a chain is evaluated so that
// it gives float$'s REAL10: the caller's with 64-bit precision, rounding
// toward minus infinity (set outright) and every exception masked.
constexpr uint16_t kWorkingControlBits = kX87Precision64 | kX87RoundDown | kX87ExceptionMasks;
static_assert(((kX87DefaultControlWord & ~kX87RoundingField) | kWorkingControlBits) == 0x077F);

FPBENCH_RARE_CASE PrefixEnd FinishOverlongPrefix(const char* text, char* out) { return CutOverlongPrefix(text, out); }

// x, the REAL10 value of a chain of two to five operands, evaluated as
// float$ evaluates it; the slots it used are emptied. fnsave stores the
// caller's whole unit (registers, tags, control word, flags) and leaves it
// initialised: eight empty registers, every exception masked, so that no
// operand and no unknown operation can fault; frstor gives it all back, so
// the caller's registers, control word and flags are as they were,
// whatever its control word. Stack effect: none.
FPBENCH_RARE_CASE ExactOperand EvaluateChain(uint32_t descriptor) {
  asm volatile("fnsave %0" : "=m"(CallerState));
  ChainControlWord = static_cast<uint16_t>((CallerState.control_word & ~kX87RoundingField) | kWorkingControlBits);
  asm volatile("fldcw %0" ::"m"(ChainControlWord));
  // The first operand starts the accumulator whatever its operation field
  // says. Stack effect: pushes 1, then none.
  PushChainOperand(descriptor, &OperandSlots[0]);
  OperandSlots[0] = 0;
  CombineChainOperands<PushChainOperand>(descriptor);
  // Stack effect: pops 1.
  asm volatile("fstpt %0" : "=m"(ChainResult));
  asm volatile("frstor %0" ::"m"(CallerState));
  return OperandOfReal10(ChainResult);
}

#pragma GCC pop_options

}  // namespace

uint32_t FloatDollarExactCodeSize() {
  return static_cast<uint32_t>(__stop_floatdollar_exact_code - __start_floatdollar_exact_code);
}

uint32_t FloatDollarExactTableSize() { return sizeof kExactPowers; }

#pragma GCC push_options
#pragma GCC target("general-regs-only")

FPBENCH_FLOATDOLLAR_EXACT_CODE char* FloatDollarExact(const char* format, uintptr_t source) {
  // Step 1: the prefix of the format text and its precision code.
  const FormatPrefix prefix = ReadFormatPrefix<FinishOverlongPrefix>(format, OverflowNumber);

  // Step 2: x from its bits: a REAL8 by address, a lone operand, or a chain.
  ExactOperand x;
  if (OperandSlots[0] == 0) {
    uint64_t bits;
    std::memcpy(&bits, reinterpret_cast<const void*>(source), sizeof bits);
    x = OperandOfReal8(bits);
  } else if (OperandSlots[1] == 0) {
    x = OperandOfSlot(static_cast<uint32_t>(source), OperandSlots[0]);
    OperandSlots[0] = 0;
  } else {
    x = EvaluateChain(static_cast<uint32_t>(source));
  }

  // Steps 3 and 4: the number, then what fits of it after an overlong
  // prefix, the suffix and the terminator.
  char* out = WriteExactNumber(prefix.out, x, prefix.digits);
  if (prefix.overflow_prefix_end != nullptr) [[unlikely]]
    out = AppendAside(prefix.overflow_prefix_end, OverflowNumber, out);
  FinishText(out, prefix.suffix);
  return ResultBuffer;
}

#pragma GCC pop_options

}  // namespace fpbench
