// float$: the benchmark's own converter.
//
// The value x is brought to an integer of D digits by one multiplication with
// a power of ten from PowerTable, rounded by adding one half, stored as a
// 64-bit integer with the floor, and written by qwtoa. The decimal exponent
// that picks the power comes from log10(2) * log2|x| on the x87 unit. All
// numeric work runs on the x87 unit, rounding toward minus infinity at 64-bit
// precision, in three registers that the routine frees on entry and hands
// back on exit.
//
// The caller's registers. A register that is empty is never stored (the
// store would raise the invalid-operation and stack-fault flags and bring
// the default NaN back as a register in use):
// - Entry: one fxam of the caller's ST(2) (fincstp twice, fxam, fnstsw,
//   fdecstp twice). In use, as in every timed call, means ST(0) and ST(1)
//   are too, for a caller that fills the stack from ST(0): the three are
//   stored as 80-bit values, as they always were. Empty: ST(0) and ST(1)
//   are examined in turn where each lies on top, and each is stored when in
//   use or only stepped over (fincstp) when empty, as is ST(2) then. An
//   empty stack (every call from C) so costs three fxam and stores nothing.
//   A bit per register records which were empty. All of this is inline:
//   no call out of line may come between the two fldcw (see below).
// - Exit: in reverse order each stored register is reloaded and each empty
//   position stepped back over (fdecstp), so it comes back empty.
// The status-word read of that one fxam is the only cost on the full stack;
// in exchange the class of a lone operand (zero, sign, special) is read
// from its bits rather than with a second fxam.
//
// Exceptions. The working control word masks all six, so nothing faults
// inside the call (a signalling NaN, 1/0 in a chain, the unknown
// operation). A caller word that unmasks any takes a rare path: fnstenv
// saves its environment first (its tag word then tells the empty registers
// exactly), and fldenv loads it back at the end in place of the control
// word, so the caller gets its control word and exception flags as they
// were and no flag that the call raised is left pending. Under a masking
// word the status word is not restored (as before): the flags of the own
// work stay, where they cannot fault.
//
// The x87 register stack is left alone by the compiler in this project, so
// its contents live across the asm blocks below. No block names an x87
// register as an operand or clobber; each states its stack effect.

#include "floatdollar/float_dollar.h"

#include <cstdint>
#include <cstring>

#include "floatdollar/float_dollar_code.h"
#include "floatdollar/format_and_layout.h"
#include "floatdollar/operand_chain.h"
#include "floatdollar/power_table_constants.h"
#include "floatdollar/qwtoa.h"
#include "floatdollar/x87_call_parts.h"
#include "floatdollar/x87_decimal_steps.h"
#include "platform/result_buffer.h"
#include "platform/real_types.h"
#include "platform/x87.h"

namespace fpbench {

// The compiler is to use no SSE or x87 register of its own in this file: all
// numeric work is the x87 asm below.
#pragma GCC target("general-regs-only")

// The section starts on a 4096-byte boundary, so that the code of float$
// sits at the same offsets within its page in every binary that links it.
// On the benchmark's processor (AMD family 25) a control-word load that
// changes the word costs some 370 cycles instead of 3 when the two loads of
// a call fall into the same slot of a predictor indexed by a hash of
// address bits 0 to 11 (about one layout in 32). With the page offsets
// fixed, the layout depends on this file alone; each fldcw records its
// address in floatdollar_control_word_loads, so that a test can check it.
// A penalty of the same size (some 180 cycles a call in the four-call row)
// met most copies of one binary (the same bytes in another file, so other
// physical pages) when the path for empty registers made three calls out of
// line between the two loads; inline it met none of the copies. So the
// timed calls' paths make no call between them.
asm(".pushsection floatdollar_code,\"ax\",@progbits\n\t.p2align 12\n\t.popsection");

uintptr_t OperandSlots[kOperandSlotCount];
alignas(64) double PowerTable[kPowerTableSize];

namespace {

// ---------------------------------------------------------------------------
// Constants

// The table's indexing (kIndexOfOne, kIndexOfExactStep) is in
// x87_decimal_steps.h.

// The working control word, the constant block and the first wide digit
// count are in x87_call_parts.h.

// 2^63, exact in a REAL8: what a 19-digit magnitude may reach, past the
// signed 64-bit store.
constexpr double kTwoPow63 = 9223372036854775808.0;

// ---------------------------------------------------------------------------
// State of one call (static: the routine allocates nothing)

REAL10 CallerRegisters[3];  // the caller's ST(0), ST(1), ST(2)
uint16_t CallerControlWord;
uint16_t WorkingControlWord;
// The caller's environment, saved only when its control word unmasks an
// exception (never in the timed calls, whose word is 0x037F).
X87Environment CallerEnvironment;
uint64_t RoundedMagnitude;  // N, the integer that qwtoa writes
int32_t DecimalExponent;    // E as the x87 unit stores it
// Where the number goes when a long prefix has filled ResultBuffer.
char OverflowNumber[kNumberRoom];

// ---------------------------------------------------------------------------
// x87 steps

// The routines for rare cases stay out of line, so that the common path
// keeps its code short.
#define FPBENCH_RARE_CASE FPBENCH_FLOATDOLLAR_CODE [[gnu::noinline, gnu::cold]]

// Records the address of the fldcw at label 1 for the layout tests.
#define FPBENCH_RECORD_CONTROL_WORD_LOAD FPBENCH_RECORD_LABEL_1("floatdollar_control_word_loads")

// Which of the caller's ST(0), ST(1), ST(2) were empty at the call: bit i
// for ST(i). Zero when all three were in use, as in every timed call.
using EmptyRegisters = unsigned;

// Whether the caller's ST(2) is empty, by fxam on it with the top moved
// onto it and back (fincstp and fdecstp change no tag and raise nothing).
// A caller that uses the x87 as a stack fills ST(0) first, so an ST(2) in
// use means all three are; this one examination (its fnstsw costs a few
// cycles, three of them some fifty) is all that the full stack pays. Not
// told apart: an ST(0) or ST(1) freed with ffree under an ST(2) in use; it
// is stored and comes back as the default NaN with the invalid-operation
// and stack-fault flags set, as before (a caller word that unmasks
// exceptions goes by the tag word instead and keeps it empty).
// Stack effect: none.
inline bool ThirdRegisterIsEmpty() {
  asm volatile("fincstp\n\tfincstp" :::);  // the caller's ST(2) is ST(0)
  const bool empty = TopIsEmpty();
  asm volatile("fdecstp\n\tfdecstp" :::);  // back to the caller's top
  return empty;
}

// For a caller word that unmasks exceptions: saves the whole environment,
// to be loaded back on exit with the caller's control word in it, and reads
// from its tag word which of ST(0) to ST(2) are empty. Stack effect: none.
FPBENCH_RARE_CASE EmptyRegisters SaveCallerEnvironment() {
  asm volatile("fnstenv %0" : "=m"(CallerEnvironment));
  CallerEnvironment.control_word = CallerControlWord;  // the working word was in force
  EmptyRegisters empty = 0;
  for (unsigned st = 0; st < 3; ++st)
    if (X87TagOf(CallerEnvironment, st) == kX87TagEmpty) empty |= 1u << st;
  return empty;
}

// Loads the caller's environment back: its control word with its masks and
// its exception flags as at the call, so that no flag raised by the call is
// left to fault under those masks. The tag word in the image matches the
// registers, which are back by then. Stack effect: none.
FPBENCH_RARE_CASE void RestoreCallerEnvironment() {
  asm volatile("fldenv %0" ::"m"(CallerEnvironment));
}

// Frees ST(0) and ST(1) for a caller whose ST(2) is empty, then steps over
// that one: each is examined where it lies on top, stored when in use, only
// stepped over (fincstp: it stays empty and raises nothing) when empty. An
// empty stack, the ABI's state at every call from C, thus costs two more
// fxam and stores nothing. Returns which were empty. Stack effect: pops 3.
inline EmptyRegisters FreeAroundEmptyThirdRegister() {
  EmptyRegisters empty = 1u << 2;
  for (int st = 0; st < 2; ++st) {
    if (TopIsEmpty()) {
      empty |= 1u << st;
      asm volatile("fincstp" :::);
    } else {
      StoreTop(&CallerRegisters[st]);
    }
  }
  asm volatile("fincstp" :::);  // the caller's ST(2)
  return empty;
}

// Frees ST(0), ST(1), ST(2) as the tag word of an unmasking caller tells:
// in this order, one in use is stored, an empty one only stepped over.
// Stack effect: pops 3.
FPBENCH_RARE_CASE void FreeAroundEmptyRegisters(EmptyRegisters empty) {
  for (int st = 0; st < 3; ++st) {
    if (empty & (1u << st)) {
      asm volatile("fincstp" :::);
    } else {
      StoreTop(&CallerRegisters[st]);
    }
  }
}

// Gives back what was freed around empty registers, in reverse order, the
// ST(2) position first: a stored register is reloaded, an empty position is
// stepped back over (fdecstp), still empty. Inline, as is the freeing for a
// caller with an empty ST(2), since it runs between the two fldcw (see the
// section's comment). Stack effect: pushes 3.
inline void ReloadAroundEmptyRegisters(EmptyRegisters empty) {
  for (int st = 2; st >= 0; --st) {
    if (empty & (1u << st)) {
      asm volatile("fdecstp" :::);
    } else {
      asm volatile("fldt %0" ::"m"(CallerRegisters[st]));
    }
  }
}

// Saves the caller's control word and loads the working one, then frees the
// caller's ST(0), ST(1), ST(2): stored as 80-bit values when all three are in
// use, else one by one around the empty ones. Returns which were empty.
// Stack effect: pops 3.
[[gnu::always_inline]] inline EmptyRegisters EnterWorkingState() {
  asm volatile("fnstcw %0" : "=m"(CallerControlWord));
  WorkingControlWord = (CallerControlWord & ~kX87RoundingField) | kWorkingControlBits;
  // The check comes before the working word's load: measured there, it
  // costs the timed calls least, and the load stays one instruction that
  // every path shares.
  const bool third_empty = ThirdRegisterIsEmpty();
  asm volatile("1: fldcw %[working]\n\t" FPBENCH_RECORD_CONTROL_WORD_LOAD ::[working] "m"(WorkingControlWord));
  EmptyRegisters empty = 0;
  if (UnmasksExceptions(CallerControlWord)) [[unlikely]] {
    empty = SaveCallerEnvironment();
  } else if (third_empty) [[unlikely]] {
    return FreeAroundEmptyThirdRegister();
  }
  if (empty == 0) [[likely]] {
    asm volatile(
        "fstpt %[st0]\n\t"  // ST(1), ST(2), ...
        "fstpt %[st1]\n\t"  // ST(2), ...
        "fstpt %[st2]"       // the caller's ST(3) on top
        : [st0] "=m"(CallerRegisters[0]), [st1] "=m"(CallerRegisters[1]), [st2] "=m"(CallerRegisters[2]));
  } else {
    FreeAroundEmptyRegisters(empty);
  }
  return empty;
}

// Reloads the three registers, the one from ST(2) first (or steps back over
// the empty ones), and the caller's control word, or for a caller that
// unmasks exceptions its whole environment. Stack effect: pushes 3.
[[gnu::always_inline]] inline void LeaveWorkingState(EmptyRegisters empty) {
  if (empty == 0) [[likely]] {
    asm volatile(
        "fldt %[st2]\n\t"  // ST(2)
        "fldt %[st1]\n\t"  // ST(1), ST(2)
        "fldt %[st0]"       // ST(0), ST(1), ST(2)
        :
        : [st0] "m"(CallerRegisters[0]), [st1] "m"(CallerRegisters[1]), [st2] "m"(CallerRegisters[2]));
  } else {
    ReloadAroundEmptyRegisters(empty);
  }
  if (UnmasksExceptions(CallerControlWord)) [[unlikely]] {
    RestoreCallerEnvironment();
  } else {
    asm volatile("1: fldcw %[caller]\n\t" FPBENCH_RECORD_CONTROL_WORD_LOAD ::[caller] "m"(CallerControlWord));
  }
}

// Fills PowerTable: 300 times the running product is multiplied by 0.1 and
// stored, rounded down to REAL8. Stack effect: none (pushes 2, pops 2).
FPBENCH_RARE_CASE void BuildPowerTable() {
  FillPowerTable(PowerTable, &kConstants.start_value, &kConstants.factor);
}

// The class and sign that fxam reports for an operand once it is loaded,
// read from the operand's bits instead, which spares the common path the
// status-word read of fxam: the full-stack check has taken its place (one
// such read costs about as much as the check). Memory reads only.

// REAL4 and REAL8 from their bits without the sign: zero, normal (a
// denormal is normal in an x87 register), infinity or NaN.
inline uint16_t ClassOfIeeeMagnitude(uint64_t magnitude, uint64_t infinity) {
  return magnitude == 0          ? fxam::kZero
         : magnitude < infinity  ? fxam::kNormal
         : magnitude == infinity ? fxam::kInfinity
                                 : fxam::kNan;
}

inline uint16_t ClassOfReal8(const REAL8* value) {
  uint64_t bits;
  std::memcpy(&bits, value, sizeof bits);
  constexpr uint64_t kSign = uint64_t{1} << 63;
  const uint16_t status = ClassOfIeeeMagnitude(bits & ~kSign, uint64_t{0x7FF} << 52);
  return (bits & kSign) ? status | fxam::kNegative : status;
}

inline uint16_t ClassOfReal4(const REAL4* value) {
  uint32_t bits;
  std::memcpy(&bits, value, sizeof bits);
  constexpr uint32_t kSign = uint32_t{1} << 31;
  const uint16_t status = ClassOfIeeeMagnitude(bits & ~kSign, uint32_t{0xFF} << 23);
  return (bits & kSign) ? status | fxam::kNegative : status;
}

// A REAL10 keeps its encoding in the register: a zero exponent field is a
// zero or a denormal (pseudo-denormals included); without the explicit
// integer bit any other exponent is an encoding the unit does not support
// (unnormals, pseudo-infinities, pseudo-NaNs).
inline uint16_t ClassOfReal10(const REAL10* value) {
  using real10::kExponentField, real10::kIntegerBit;
  const uint16_t exponent = value->sign_exponent & kExponentField;
  uint16_t status;
  if (exponent == 0) {
    status = value->significand == 0 ? fxam::kZero : fxam::kDenormal;
  } else if ((value->significand & kIntegerBit) == 0) {
    status = fxam::kUnsupported;
  } else if (exponent != kExponentField) {
    status = fxam::kNormal;
  } else {
    status = (value->significand & ~kIntegerBit) == 0 ? fxam::kInfinity : fxam::kNan;
  }
  return (value->sign_exponent & ~kExponentField) ? status | fxam::kNegative : status;
}

// The operand of one slot as its descriptor field types and negates it.
inline uint16_t ClassOfOperand(uint32_t field, uintptr_t slot) {
  uint16_t status;
  switch ((field >> 3) & 3) {
    case 0: {  // the slot's lower 32 bits, as fildl loads them: zero when only the upper half is set
      const int32_t integer = static_cast<int32_t>(slot);
      status = integer == 0 ? fxam::kZero : integer < 0 ? fxam::kNormal | fxam::kNegative : fxam::kNormal;
      break;
    }
    case 1:
      status = ClassOfReal4(reinterpret_cast<const REAL4*>(slot));
      break;
    case 2:
      status = ClassOfReal8(reinterpret_cast<const REAL8*>(slot));
      break;
    default:
      status = ClassOfReal10(reinterpret_cast<const REAL10*>(slot));
      break;
  }
  return (field & operand::kNegate) ? status ^ fxam::kNegative : status;
}

// Loads and combines the operands after the first, left to right, and
// empties their slots. Stack effect: none (the accumulator in ST(0) is
// replaced by the combined value).
FPBENCH_RARE_CASE void CombineLaterOperands(uint32_t descriptor) {
  CombineChainOperands<PushChainOperand>(descriptor);
}

// Loads x from the operand chain in OperandSlots and empties the slots it
// used. Returns the class and sign of x as fxam reports them: a lone
// operand's from its bits. Stack effect: pushes 1.
[[gnu::always_inline]] inline uint16_t LoadOperandChain(uint32_t descriptor) {
  // The first operand starts the accumulator whatever its operation field
  // says: there is nothing to combine it with yet.
  const uintptr_t first = OperandSlots[0];
  PushChainOperand(descriptor, &OperandSlots[0]);
  OperandSlots[0] = 0;
  if (OperandSlots[1] == 0) return ClassOfOperand(descriptor, first);
  CombineLaterOperands(descriptor);
  return ExamineTop();
}

// E = floor(log10|x|) by the logarithm, except right next to a power of
// ten. Stack effect: none.
inline int32_t EstimateDecimalExponent() { return StoreLogDecimalExponent(&DecimalExponent); }

// y = ST(0) * scale + 0.5, left in ST(0) in place of |x|; returns whether
// y >= limit (10^D), that is, whether the rounding carried into a new leading
// digit. Stack effect: none (ST(0) replaced).
inline bool ScaleAndRound(const double* scale, const double* limit) {
  bool carry;
  asm volatile(
      "fmull %[scale]\n\t"
      "faddl %[half]\n\t"
      "fldl %[limit]\n\t"
      "fcomip %%st(1), %%st"
      : "=@ccbe"(carry)
      : [scale] "m"(*scale), [half] "m"(kConstants.half), [limit] "m"(*limit));
  return carry;
}

// N = floor(y). Stack effect: pops 1.
inline void StoreMagnitude() { asm volatile("fistpll %0" : "=m"(RoundedMagnitude)); }

// Whether ST(0) < *bound. Stack effect: none.
inline bool TopIsBelow(const double* bound) {
  uint16_t status;
  asm volatile("fcoml %1\n\tfnstsw %0" : "=a"(status) : "m"(*bound));
  return (status & kX87C0) != 0;
}

// ---------------------------------------------------------------------------
// Rare cases, kept out of the common path

// An infinity or a NaN in ST(0) (a zero or a number is never passed here):
// its text. Stack effect: pops 1.
FPBENCH_RARE_CASE char* WriteSpecialValue(char* out, uint16_t status) {
  DiscardTop();
  return WriteSpecialText(out, status);
}

// |x| in ST(0) lies outside the reach of the table (REAL8 values beyond
// about 1e151 or below 1e-149 for 7 digits, REAL8 denormals, most of the
// REAL10 range). It is brought within reach by steps of the exact 10^22,
// dividing large values and multiplying small ones, each step rounded once
// (a relative error below 2^-63 per step, at most 226 steps). Its exponent is
// then estimated afresh and converted as usual; the steps are added back to
// the exponent, which lies far outside the plain layouts.
// Stack effect: none (ST(0) replaced by the reduced value).
FPBENCH_RARE_CASE ReachedScale ScaleIntoTableReach(int32_t exponent, int digits) {
  const int32_t steps = StepIntoTableReach(exponent, &PowerTable[kIndexOfExactStep]);
  const int32_t reduced_exponent = EstimateDecimalExponent();
  return {reduced_exponent + steps * kExactStepPower, kIndexOfOne + 1 + reduced_exponent - digits};
}

// N = floor(y) for 17 to 19 digits, where two faults of the plain store are
// possible. A table entry up to one REAL8 unit low can leave y just below
// 10^(D-1) when the value rounds to a one followed by zeros, one digit short
// of the field: y is then raised to 10^(D-1), the value the digits stand
// for. And a 19-digit y can reach 2^63, past the signed store: such a y is
// an integer (its unit in the last place is at least 1), so 2^63 is taken off
// exactly before the store and added back to the unsigned N. Stack effect:
// pops 1.
FPBENCH_RARE_CASE void StoreWideMagnitude(const double* lowest_full_field) {
  if (TopIsBelow(lowest_full_field)) {
    // Stack effect: none (ST(0) replaced by 10^(D-1)).
    asm volatile("fstp %%st(0)\n\tfldl %0" ::"m"(*lowest_full_field));
  }
  if (TopIsBelow(&kTwoPow63)) {
    StoreMagnitude();
  } else {
    // Stack effect: pops 1.
    asm volatile("fsubl %1\n\tfistpll %0" : "=m"(RoundedMagnitude) : "m"(kTwoPow63));
    RoundedMagnitude += uint64_t{1} << 63;
  }
}

// ---------------------------------------------------------------------------
// Text

// See CutOverlongPrefix.
FPBENCH_RARE_CASE PrefixEnd FinishOverlongPrefix(const char* text, char* out) { return CutOverlongPrefix(text, out); }

// Appends what fits of the number, written aside in OverflowNumber, after a
// prefix that filled most of ResultBuffer; its digits are written first.
// Returns the new end of the text.
FPBENCH_RARE_CASE char* AppendOverflowNumber(char* out, char* last, char* point, const char* number_end) {
  if (last != nullptr) qwtoa(&RoundedMagnitude, last, point);
  return AppendAside(out, OverflowNumber, number_end);
}

// Steps 7 to 12: lays out the number in ST(0) at out with the given count
// of significant digits and pops it; N is left in RoundedMagnitude. `status`
// holds the class and sign of ST(0) as fxam reports them.
[[gnu::always_inline]] inline NumberField LayOutNumber(char* out, int digits, uint16_t status) {
  // Step 7: zero, the special values and the sign; a REAL10 denormal goes on
  // like a number.
  if ((status & fxam::kClassMask) != fxam::kNormal) {
    if ((status & fxam::kClassMask) == fxam::kZero) {
      DiscardTop();
      *out = '0';
      return {nullptr, nullptr, out + 1};
    }
    if ((status & fxam::kClassMask) != fxam::kDenormal)
      return {nullptr, nullptr, WriteSpecialValue(out, status)};
  }
  if (status & fxam::kNegative) {
    *out++ = '-';
    AbsTop();
  }
  char* const number = out;  // S: where the number proper begins

  // Step 8: E, floor(log10|x|) except right next to a power of ten.
  int32_t exponent = EstimateDecimalExponent();

  // Step 9: the scale factor 10^(D-1-E), entry 156 + E - D; values beyond
  // the table's reach are first reduced.
  const int requested_digits = digits;
  int32_t scale_index = kIndexOfOne + 1 + exponent - digits;
  if (static_cast<uint32_t>(scale_index) >= static_cast<uint32_t>(kPowerTableSize)) [[unlikely]] {
    const ReachedScale reached = ScaleIntoTableReach(exponent, digits);
    exponent = reached.exponent;
    scale_index = reached.scale_index;
  }
  const int layout = ChooseLayout(number, exponent, digits);

  // Step 10: y = |x| * 10^(D-1-E) + 0.5; a y of 10^D or more has carried into
  // a (D+1)-th digit. Then N = floor(y).
  const bool carry =
      ScaleAndRound(&PowerTable[scale_index], &PowerTable[kIndexOfOne - requested_digits]);
  if (requested_digits < kFirstWideDigits) {
    StoreMagnitude();
  } else {
    StoreWideMagnitude(&PowerTable[kIndexOfOne + 1 - requested_digits]);
  }

  // Steps 11 and 12: the digit field, and the exponent text.
  return PlaceDigitField(number, layout, digits, exponent, carry);
}

}  // namespace

// ---------------------------------------------------------------------------

uint32_t PowerTableReadyWord() { return ReadyWord(); }

void ClearPowerTableReadyWord() {
  const uint32_t zero = 0;
  std::memcpy(PowerTable, &zero, sizeof zero);
}

uint32_t FloatDollarCodeSize() {
  return static_cast<uint32_t>(__stop_floatdollar_code - __start_floatdollar_code) +
         static_cast<uint32_t>(sizeof(ConstantBlock));
}

FPBENCH_FLOATDOLLAR_CODE char* FloatDollar(const char* format, uintptr_t source) {
  // Step 1: the prefix of the format text and its precision code.
  const FormatPrefix prefix = ReadFormatPrefix<FinishOverlongPrefix>(format, OverflowNumber);
  char* out = prefix.out;
  const int digits = prefix.digits;
  const char* const suffix = prefix.suffix;
  char* const overflow_prefix_end = prefix.overflow_prefix_end;

  // Step 2: a table to be built starts from clear exception flags.
  const bool table_ready = ReadyWord() != 0;
  if (!table_ready) ClearExceptionFlags();

  // Steps 3 and 4: working control word; three registers freed.
  const EmptyRegisters empty = EnterWorkingState();

  // Step 5: the power table, on first use and after its ready word is cleared.
  if (!table_ready) BuildPowerTable();

  // Step 6: x, one REAL8 by address or the operand chain, with its class.
  uint16_t examined;
  if (OperandSlots[0] == 0) {
    const REAL8* value = reinterpret_cast<const REAL8*>(source);
    PushReal8(value);
    examined = ClassOfReal8(value);
  } else {
    examined = LoadOperandChain(static_cast<uint32_t>(source));
  }

  // Steps 7 to 12: the number, all but its digits.
  NumberField number = LayOutNumber(out, digits, examined);
  out = EndOfNumber<AppendOverflowNumber>(number, overflow_prefix_end);

  // Step 13: terminator and suffix, then the caller's registers and control
  // word come back.
  FinishText(out, suffix);
  LeaveWorkingState(empty);

  // Step 11's digits come last: qwtoa writes only within the field that ends
  // at `last` and uses no x87 register, so nothing else has to wait for it
  // or outlive the call.
  if (number.last != nullptr) qwtoa(&RoundedMagnitude, number.last, number.point);
  return ResultBuffer;
}

}  // namespace fpbench
