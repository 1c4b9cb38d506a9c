// float$fast: float$'s contract, texts and x87 behaviour at a lower cost.
//
// The steps are float$'s (see float_dollar.cpp): the value x is brought to
// an integer of D digits by one multiplication with a power of ten from the
// same PowerTable, rounded by adding one half and stored as a 64-bit
// integer with the floor. Three things differ:
// - the decimal exponent E that picks the power comes from the value's
//   binary exponent and significand bits, compared with the table of where
//   each power of ten begins (decimal_thresholds.h), instead of from
//   log10(2) * log2|x|. Right next to a power of ten, where that logarithm
//   can land on either side of it, and outside the table, the logarithm is
//   computed as float$ computes it, so that E is always float$'s E;
// - the digits are written by WriteDigitLanes (digit_lanes.h), which writes
//   what qwtoa writes without one multiplication per digit, and the carry
//   is read from the rounded integer;
// - of the caller's registers only as many are freed as a path needs: one
//   on the common path (x is scaled and rounded in place), up to three; the
//   class of x comes from its bits, as float$ takes it.
// All numeric work runs on the x87 unit, rounding toward minus infinity at
// 64-bit precision, and the caller gets its registers, control word and
// (where float$ gives them back) exception flags back as from float$.
//
// The x87 register stack is left alone by the compiler in this project, so
// its contents live across the asm blocks below. No block names an x87
// register as an operand or clobber; each states its stack effect.

#include "floatdollar/float_dollar_fast.h"

#include <cassert>
#include <cstdint>
#include <cstring>

#include "floatdollar/decimal_thresholds.h"
#include "floatdollar/digit_lanes.h"
#include "floatdollar/float_dollar.h"
#include "floatdollar/float_dollar_fast_internal.h"
#include "floatdollar/format_and_layout.h"
#include "floatdollar/operand_chain.h"
#include "floatdollar/power_table_constants.h"
#include "platform/result_buffer.h"
#include "platform/real_types.h"
#include "platform/x87.h"

namespace fpbench {

// The compiler is to use no SSE or x87 register of its own in this file: all
// numeric work is the x87 asm below.
#pragma GCC target("general-regs-only")

// Its own section on a 4096-byte boundary, for float$'s reason: the two
// control-word loads of a call must not meet in one slot of the benchmark
// processor's predictor, and with the page offsets fixed their layout
// depends on this file alone (recorded in floatdollar_fast_control_word_loads
// for the test).
asm(".pushsection floatdollar_fast_code,\"ax\",@progbits\n\t.p2align 12\n\t.popsection");

namespace {

// ---------------------------------------------------------------------------
// Constants

// PowerTable entry i holds 10^(155 - i).
constexpr int kIndexOfOne = 155;
// 10^22 is the largest power of ten that a REAL8 holds exactly (5^22 < 2^53 <
// 5^23), so entry 133 is exact: the step for values outside the table's reach.
constexpr int kExactStepPower = 22;
constexpr int kIndexOfExactStep = kIndexOfOne - kExactStepPower;

// From 17 digits on a table entry can be low enough to cost the leading
// digit, and at 19 the rounded integer can exceed the signed 64-bit store.
constexpr int kFirstWideDigits = 17;

// The working control word, float$'s: the caller's with 64-bit precision,
// rounding toward minus infinity (set outright, see float$) and every
// exception masked: 0x037F becomes 0x077F.
constexpr uint16_t kWorkingControlBits = kX87Precision64 | kX87RoundDown | kX87ExceptionMasks;
static_assert(((kX87DefaultControlWord & ~kX87RoundingField) | kWorkingControlBits) == 0x077F);

// The constant block kept with the routine: 28 bytes.
struct [[gnu::packed]] ConstantBlock {
  REAL10 start_value;
  REAL10 factor;
  REAL8 half;
};
static_assert(sizeof(ConstantBlock) == 28, "the constant block is two REAL10 and one REAL8");

// float$'s constant block: the same start value and factor (their
// derivation is with float$'s and in tools/float_dollar_table.py), so that
// both build the same table, and the same rounding addend.
constexpr ConstantBlock kConstants = {kPowerTableStartValue, kPowerTableFactor, 0.5};

// ---------------------------------------------------------------------------
// State of one call (static: the routine allocates nothing)

REAL10 CallerRegisters[3];  // the caller's ST(0), ST(1), ST(2), as far as borrowed
uint16_t CallerControlWord;
uint16_t WorkingControlWord;
// The caller's environment, saved only when its control word unmasks an
// exception (never in the timed calls).
X87Environment CallerEnvironment;

// The caller's registers that the call has freed so far: ST(0) to
// ST(Borrowed - 1). Each was stored, or only stepped over if it was empty
// (bit i of SteppedOver). CallerThird: whether the caller's ST(2) is in use,
// once examined (-1 before).
int Borrowed;
unsigned SteppedOver;
int CallerThird;
bool CallerUnmasks;
REAL10 StashedTop;  // x, while registers under it are freed
uint64_t RoundedMagnitude;  // N, the integer whose digits are written
int32_t DecimalExponent;    // E as the x87 unit stores it
// Where the number goes when a long prefix has filled ResultBuffer.
char OverflowNumber[kNumberRoom];

// ---------------------------------------------------------------------------
// x87 steps

// The one copy of the digit writer, which both the common path and the
// overlong-prefix case call: inlined, it would be there twice.
FPBENCH_FLOATDOLLAR_FAST_CODE [[gnu::noinline]] void WriteDigits(uint64_t n, char* last, char* point) {
  WriteDigitLanes(n, last, point);
}

// The routines for rare cases stay out of line, so that the common path
// keeps its code short.
#define FPBENCH_RARE_CASE FPBENCH_FLOATDOLLAR_FAST_CODE [[gnu::noinline, gnu::cold]]

inline uint32_t ReadyWord() {
  uint32_t word;
  std::memcpy(&word, PowerTable, sizeof word);
  return word;
}

// Stack effect: none (clears the exception flags).
inline void ClearExceptionFlags() { asm volatile("fnclex" :::); }

// Records the address of the fldcw at label 1 for the layout tests.
#define FPBENCH_RECORD_CONTROL_WORD_LOAD FPBENCH_RECORD_LABEL_1("floatdollar_fast_control_word_loads")

// ---------------------------------------------------------------------------
// The caller's registers, borrowed as the call needs them
//
// float$ frees three registers on every call. float$fast frees one, which
// is all its common path uses (x, scaled and rounded in place), and frees
// the second and third only on the paths that need them: the table build
// and operand chains need two, the logarithm three. Each register it frees
// is handled as float$ handles it, so that the caller gets the same
// registers and flags back:
// - in use: stored as an 80-bit value, reloaded on exit;
// - empty: only stepped over (fincstp, and fdecstp on exit), so it comes
//   back empty and raises nothing, where float$ does so: for a caller that
//   unmasks exceptions always (float$ reads the tag word); for any other
//   caller when its ST(2) is empty too (float$ examines ST(2) alone and, in
//   use, stores all three, an empty one as the default NaN with the invalid
//   and stack-fault flags, as a caller that fills the stack from ST(0)
//   never sees).
// A caller word that unmasks exceptions gets its whole environment back
// from an fnstenv image, as from float$.

// The status word after fxam: class and sign of ST(0). Stack effect: none.
// fxam also classifies an empty ST(0), raising nothing.
inline uint16_t ExamineTop() {
  uint16_t status;
  asm volatile("fxam\n\tfnstsw %0" : "=a"(status));
  return status;
}

inline bool TopIsEmpty() { return (ExamineTop() & fxam::kClassMask) == fxam::kEmpty; }

inline bool UnmasksExceptions(uint16_t control_word) {
  return (control_word & kX87ExceptionMasks) != kX87ExceptionMasks;
}

// Stores ST(0) into *area. Stack effect: pops 1.
inline void StoreTop(REAL10* area) { asm volatile("fstpt %0" : "=m"(*area)); }

// Stack effect: pushes 1.
inline void LoadTop(const REAL10* area) { asm volatile("fldt %0" ::"m"(*area)); }

// CallersThirdInUse, FreeNextRegister and ReturnBorrowedRegisters run
// between the two fldcw of every call whose caller's ST(0) is empty (every
// call from C), so they are inline: calls out of line there cost float$
// some 200 cycles a call in most copies of one binary (see float$).

// Whether the caller's ST(2) is in use; it is ST(2 - Borrowed) now and is
// examined with the top moved onto it and back. Stack effect: none.
[[gnu::always_inline]] inline bool CallersThirdInUse() {
  if (CallerThird < 0) {
    for (int i = Borrowed; i < 2; ++i) asm volatile("fincstp" :::);
    CallerThird = !TopIsEmpty();
    for (int i = Borrowed; i < 2; ++i) asm volatile("fdecstp" :::);
  }
  return CallerThird != 0;
}

// Frees the caller's next register, ST(Borrowed), which is ST(0) now.
// Stack effect: pops 1.
[[gnu::always_inline]] inline void FreeNextRegister() {
  bool step_over;
  if (CallerUnmasks) {
    step_over = X87TagOf(CallerEnvironment, Borrowed) == kX87TagEmpty;
  } else {
    step_over = TopIsEmpty() && !CallersThirdInUse();
  }
  if (step_over) {
    asm volatile("fincstp" :::);
    SteppedOver |= 1u << Borrowed;
  } else {
    StoreTop(&CallerRegisters[Borrowed]);
  }
  ++Borrowed;
}

// Frees caller registers until `count` are free, with nothing of the call's
// own on the stack. Stack effect: pops count - Borrowed.
FPBENCH_RARE_CASE void BorrowRegisters(int count) {
  while (Borrowed < count) FreeNextRegister();
}

// The same with x in ST(0): x is set aside while the caller's registers
// under it are freed. Stack effect: none (x stays on top).
FPBENCH_RARE_CASE void BorrowRegistersUnderTop(int count) {
  if (Borrowed >= count) return;
  StoreTop(&StashedTop);
  BorrowRegisters(count);
  LoadTop(&StashedTop);
}

// Gives back every borrowed register, the last borrowed first. Stack
// effect: pushes Borrowed.
[[gnu::always_inline]] inline void ReturnBorrowedRegisters() {
  for (int i = Borrowed - 1; i >= 0; --i) {
    if (SteppedOver & (1u << i)) {
      asm volatile("fdecstp" :::);
    } else {
      LoadTop(&CallerRegisters[i]);
    }
  }
}

// For a caller word that unmasks exceptions: saves the whole environment,
// to be loaded back on exit with the caller's control word in it; its tag
// word tells which registers are empty. Stack effect: none.
FPBENCH_RARE_CASE void SaveCallerEnvironment() {
  asm volatile("fnstenv %0" : "=m"(CallerEnvironment));
  CallerEnvironment.control_word = CallerControlWord;  // the working word was in force
}

// Loads the caller's environment back: its control word and its exception
// flags as at the call. Stack effect: none.
FPBENCH_RARE_CASE void RestoreCallerEnvironment() {
  asm volatile("fldenv %0" ::"m"(CallerEnvironment));
}

// Saves the caller's control word and loads the working one, then frees the
// caller's ST(0): stored when in use, as in every timed call. Stack effect:
// pops 1.
[[gnu::always_inline]] inline void EnterWorkingState() {
  asm volatile("fnstcw %0" : "=m"(CallerControlWord));
  WorkingControlWord = (CallerControlWord & ~kX87RoundingField) | kWorkingControlBits;
  const bool first_empty = TopIsEmpty();
  asm volatile("1: fldcw %[working]\n\t" FPBENCH_RECORD_CONTROL_WORD_LOAD ::[working] "m"(WorkingControlWord));
  SteppedOver = 0;
  CallerThird = -1;
  CallerUnmasks = UnmasksExceptions(CallerControlWord);
  if (CallerUnmasks || first_empty) [[unlikely]] {
    Borrowed = 0;
    if (CallerUnmasks) SaveCallerEnvironment();
    FreeNextRegister();
  } else {
    StoreTop(&CallerRegisters[0]);
    Borrowed = 1;
  }
}

// Gives back the borrowed registers and the caller's control word, or for a
// caller that unmasks exceptions its whole environment. Stack effect:
// pushes Borrowed.
[[gnu::always_inline]] inline void LeaveWorkingState() {
  if (Borrowed == 1 && SteppedOver == 0) [[likely]] {
    LoadTop(&CallerRegisters[0]);
  } else {
    ReturnBorrowedRegisters();
  }
  if (CallerUnmasks) [[unlikely]] {
    RestoreCallerEnvironment();
  } else {
    // Three bytes of padding, a measured placement: with none or one the two
    // loads met in one predictor slot on some paths of 17 to 19 digits (some
    // 330 ticks more per call in fast_float_bench), although their
    // addresses alone fall into different slots. What the padding did not
    // cure, the same cost in most copies of one binary, was the call out of
    // line to the wide store on those paths (inline now, see
    // StoreWideMagnitude). fast_float_bench times every digit count to show it.
    asm volatile(".nops 3\n\t1: fldcw %[caller]\n\t" FPBENCH_RECORD_CONTROL_WORD_LOAD ::[caller] "m"(CallerControlWord));
  }
}

// Fills PowerTable: 300 times the running product is multiplied by 0.1 and
// stored, rounded down to REAL8. Stack effect: none (pushes 2, pops 2).
FPBENCH_RARE_CASE void BuildPowerTable() {
  // Stack effect: pushes the factor, then the running product on top.
  asm volatile("fldt %0\n\tfldt %1" ::"m"(kConstants.factor), "m"(kConstants.start_value));
  for (int i = 0; i < kPowerTableSize; ++i) {
    // Stack effect: none (ST(0) = ST(0) * ST(1), stored without a pop).
    asm volatile("fmul %%st(1), %%st\n\tfstl %0" : "=m"(PowerTable[i]));
  }
  // Stack effect: pops 2.
  asm volatile("fstp %%st(0)\n\tfstp %%st(0)" :::);
}

// Stack effect: pushes 1.
inline void PushReal8(const REAL8* value) { asm volatile("fldl %0" ::"m"(*value)); }

// Stack effect: pops 1.
inline void DiscardTop() { asm volatile("fstp %%st(0)" :::); }

// ---------------------------------------------------------------------------
// The value's bits, read from where it came from

// What the bits tell of x before the x87 unit is asked: the binary form of
// its magnitude, and its class and sign as fxam would report them once it
// is loaded (so that no fxam and no status-word read is needed).
struct ValueBits {
  BinaryForm form;
  uint16_t status;  // fxam's class and sign bits
};

// A number that the exponent step cannot read (a zero, a denormal): a
// binary exponent so far outside the threshold table that the logarithm
// takes over. Small enough that times 78913 it stays in 32 bits.
constexpr int32_t kNoBinaryForm = 1 << 14;

inline uint16_t WithSign(uint16_t status, bool negative) { return negative ? status | fxam::kNegative : status; }

// REAL4 and REAL8: a zero exponent field is a zero or a denormal, which is
// a normal number once loaded; the largest is an infinity or a NaN.
inline uint16_t ClassOfIeee(int32_t biased, int32_t all_ones, bool fraction_zero) {
  if (biased == 0) return fraction_zero ? fxam::kZero : fxam::kNormal;
  if (biased == all_ones) return fraction_zero ? fxam::kInfinity : fxam::kNan;
  return fxam::kNormal;
}

inline ValueBits BitsOfReal4(const REAL4* value) {
  uint32_t bits;
  std::memcpy(&bits, value, sizeof bits);
  const int32_t biased = (bits >> 23) & 0xFF;
  const uint16_t status = WithSign(ClassOfIeee(biased, 0xFF, (bits & 0x7FFFFF) == 0), bits >> 31);
  if (biased == 0) return {{0, kNoBinaryForm}, status};
  return {{(uint64_t{bits} << 40) | (uint64_t{1} << 63), biased - 127}, status};
}

// A zero or denormal exponent field (0) and the specials' (0x7FF) lie
// outside the table by themselves: -1023 and 1024.
inline ValueBits BitsOfReal8(const REAL8* value) {
  uint64_t bits;
  std::memcpy(&bits, value, sizeof bits);
  const int32_t biased = (bits >> 52) & 0x7FF;
  const uint16_t status = WithSign(ClassOfIeee(biased, 0x7FF, (bits << 12) == 0), bits >> 63);
  return {{(bits << 11) | (uint64_t{1} << 63), biased - 1023}, status};
}

// A REAL10 keeps its encoding in the register: a zero exponent field is a
// zero or a denormal (pseudo-denormals too, outside the table); without the
// explicit integer bit any other exponent is an encoding the unit does not
// support (unnormals, pseudo-infinities, pseudo-NaNs).
[[gnu::always_inline]] inline ValueBits BitsOfReal10(const REAL10* value) {
  REAL10 copy;
  std::memcpy(&copy, value, sizeof copy);
  using real10::kExponentField, real10::kIntegerBit;
  const int32_t biased = copy.sign_exponent & kExponentField;
  uint16_t status;
  if (biased == 0) {
    status = copy.significand == 0 ? fxam::kZero : fxam::kDenormal;
  } else if ((copy.significand & kIntegerBit) == 0) {
    status = fxam::kUnsupported;
  } else if (biased != kExponentField) {
    status = fxam::kNormal;
  } else {
    status = (copy.significand & ~kIntegerBit) == 0 ? fxam::kInfinity : fxam::kNan;
  }
  return {{copy.significand, biased - real10::kExponentBias}, WithSign(status, copy.sign_exponent >> 15)};
}

// The slot's lower 32 bits; zero only when its upper half alone was set.
inline ValueBits BitsOfInteger(int32_t value) {
  const uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  if (magnitude == 0) return {{0, kNoBinaryForm}, fxam::kZero};
  const int shift = __builtin_clzll(magnitude);
  return {{magnitude << shift, 63 - shift}, WithSign(fxam::kNormal, value < 0)};
}

// The combined value of a chain has no bits in memory: ST(0) is stored as a
// REAL10, whose encoding tells its class as fxam would. Stack effect: none
// (pushes a copy, pops it).
FPBENCH_RARE_CASE ValueBits BitsOfTop() {
  REAL10 image;
  asm volatile("fld %%st(0)\n\tfstpt %0" : "=m"(image));
  return BitsOfReal10(&image);
}

// Loads the operand of one slot as its descriptor field says, negated when
// asked, and returns what its bits tell. Stack effect: pushes 1.
[[gnu::always_inline]] inline ValueBits PushOperand(uint32_t field, const uintptr_t* slot) {
  ValueBits bits;
  switch ((field >> 3) & 3) {
    case 0:  // the slot's own lower 32 bits, a signed integer
      asm volatile("fildl %0" ::"m"(*slot));
      bits = BitsOfInteger(static_cast<int32_t>(*slot));
      break;
    case 1:
      asm volatile("flds %0" ::"m"(*reinterpret_cast<const REAL4*>(*slot)));
      bits = BitsOfReal4(reinterpret_cast<const REAL4*>(*slot));
      break;
    case 2:
      asm volatile("fldl %0" ::"m"(*reinterpret_cast<const REAL8*>(*slot)));
      bits = BitsOfReal8(reinterpret_cast<const REAL8*>(*slot));
      break;
    default:
      asm volatile("fldt %0" ::"m"(*reinterpret_cast<const REAL10*>(*slot)));
      bits = BitsOfReal10(reinterpret_cast<const REAL10*>(*slot));
      break;
  }
  if (field & operand::kNegate) {
    asm volatile("fchs" :::);
    bits.status ^= fxam::kNegative;
  }
  return bits;
}

// Loads and combines the operands after the first, left to right, and
// empties their slots. Stack effect: none (the accumulator in ST(0) is
// replaced by the combined value).
FPBENCH_RARE_CASE void CombineLaterOperands(uint32_t descriptor) {
  CombineChainOperands<PushOperand>(descriptor);
}

// Loads x from the operand chain in OperandSlots and empties the slots it
// used; returns the bits of |x|. Stack effect: pushes 1.
[[gnu::always_inline]] inline ValueBits LoadOperandChain(uint32_t descriptor) {
  // An accumulator and an operand: two registers.
  const bool combines = OperandSlots[1] != 0;
  if (combines) BorrowRegisters(2);
  // The first operand starts the accumulator whatever its operation field
  // says: there is nothing to combine it with yet.
  ValueBits bits = PushOperand(descriptor, &OperandSlots[0]);
  OperandSlots[0] = 0;
  if (combines) {
    CombineLaterOperands(descriptor);
    bits = BitsOfTop();
  }
  return bits;
}

// Stack effect: none (ST(0) = |ST(0)|).
inline void AbsTop() { asm volatile("fabs" :::); }

// E = log10(2) * log2(ST(0)) stored as an integer: under the working control
// word both the constant and the product are rounded down and the store
// takes the floor. Stack effect: none (pushes 2, pops 2; x stays).
inline int32_t EstimateDecimalExponent() {
  asm volatile(
      "fldlg2\n\t"
      "fld %%st(1)\n\t"
      "fyl2x\n\t"
      "fistpl %0"
      : "=m"(DecimalExponent));
  return DecimalExponent;
}

// E from the bits of |x| = m * 2^(b-63): below = floor(b log10 2) is E
// unless the next power of ten, 10^(below+1), lies in the same binade and m
// reaches its threshold. Within kHandOverBand of a threshold the logarithm
// decides, as it does outside the table.
[[gnu::always_inline]] inline DecimalExponentGuess ExponentFromBits(BinaryForm form) {
  const int32_t below = (form.binary_exponent * kLog10Of2Numerator) >> kLog10Of2Shift;
  const uint32_t index = static_cast<uint32_t>(below + 1 - kFirstThresholdPower);
  if (index >= static_cast<uint32_t>(kThresholdCount)) return {0, true};
  const DecimalThreshold& next = kDecimalThresholds[index];
  if (next.binary_exponent != form.binary_exponent) return {below, false};
  if (form.significand - next.significand + kHandOverBand <= 2 * kHandOverBand) return {0, true};
  return {below + (form.significand >= next.significand), false};
}

// The smallest positive normal REAL8, 2^-1022: far below a unit in the last
// place of any |x| that the bits decide (at least 10^-161).
constexpr double kSmallestNormal = 2.2250738585072014e-308;

// float$'s logarithm leaves the precision flag set: its E is the floor of an
// irrational product, for every |x| but 1 (log2 1 = 0), and for |x| = 1 the
// rounding store of 10^(D-1) + 0.5 sets it anyway. Where the bits stand in
// for the logarithm, |x| + 2^-1022 rounded down, which is |x| again, sets
// the flag in its place. Stack effect: none (ST(0) stays as it is).
inline void RaisePrecisionFlag() { asm volatile("faddl %0" ::"m"(kSmallestNormal)); }

// Step 8: E from the bits, or float$'s logarithm where they leave it open.
// Stack effect: none.
[[gnu::always_inline]] inline int32_t DecimalExponentOf(BinaryForm form) {
  const DecimalExponentGuess guess = ExponentFromBits(form);
  if (guess.handed_over) [[unlikely]] {
    BorrowRegistersUnderTop(3);
    return EstimateDecimalExponent();
  }
  RaisePrecisionFlag();
  return guess.exponent;
}

// y = ST(0) * scale + 0.5, left in ST(0) in place of |x|. Stack effect: none
// (ST(0) replaced).
inline void ScaleAndRound(const double* scale) {
  asm volatile(
      "fmull %[scale]\n\t"
      "faddl %[half]"
      :
      : [scale] "m"(*scale), [half] "m"(kConstants.half));
}

// N = floor(y). Stack effect: pops 1.
inline void StoreMagnitude() { asm volatile("fistpll %0" : "=m"(RoundedMagnitude)); }

// ---------------------------------------------------------------------------
// Rare cases, kept out of the common path

// An infinity or a NaN in ST(0) (a zero or a number is never passed here):
// its text. Stack effect: pops 1.
FPBENCH_RARE_CASE char* WriteSpecialValue(char* out, uint16_t status) {
  DiscardTop();
  return WriteSpecialText(out, status);
}

struct ReachedScale {
  int32_t exponent;     // decimal exponent of the original value
  int32_t scale_index;  // table entry that scales the reduced value
};

// |x| in ST(0) lies outside the reach of the table (REAL8 values beyond
// about 1e151 or below 1e-149 for 7 digits, REAL8 denormals, most of the
// REAL10 range). It is brought within reach by steps of the exact 10^22,
// dividing large values and multiplying small ones, each step rounded once
// (a relative error below 2^-63 per step, at most 226 steps). Its exponent is
// then estimated afresh and converted as usual; the steps are added back to
// the exponent, which lies far outside the plain layouts.
// Stack effect: none (ST(0) replaced by the reduced value).
FPBENCH_RARE_CASE ReachedScale ScaleIntoTableReach(int32_t exponent, int digits) {
  const double* step = &PowerTable[kIndexOfExactStep];
  // Steps of 22 until the exponent left lies in 0 to 21 (counted rather than
  // divided out, so that no division instruction is needed).
  int32_t steps = 0;
  int32_t left = exponent;
  for (; left >= kExactStepPower; left -= kExactStepPower, ++steps) {
    // Stack effect: none (ST(0) = ST(0) / 10^22).
    asm volatile("fdivl %0" ::"m"(*step));
  }
  for (; left < 0; left += kExactStepPower, --steps) {
    // Stack effect: none (ST(0) = ST(0) * 10^22).
    asm volatile("fmull %0" ::"m"(*step));
  }
  BorrowRegistersUnderTop(3);
  const int32_t reduced_exponent = EstimateDecimalExponent();
  return {reduced_exponent + steps * kExactStepPower, kIndexOfOne + 1 + reduced_exponent - digits};
}

// N = floor(y) for 17 to 19 digits, float$'s two corrections included: a
// table entry up to one REAL8 unit low can leave y just below 10^(D-1) when
// the value rounds to a one followed by zeros, and then N = 10^(D-1), the
// value the digits stand for; a 19-digit y can reach 2^63, past the signed
// store, and N is unsigned. float$ decides both with x87 comparisons; here
// y is stored as a REAL10 and N taken from its significand, whose floor the
// shift is (y lies between 2^53 and 2^64). That has no status-word read:
// one on this path made the control-word loads cost some 330 ticks more per
// call, depending on where the caller's code lay. The store that float$
// rounds here can set nothing new: the precision flag is set by then, by
// float$'s logarithm as by its stand-in. Inline, as it runs between the two
// fldcw: called out of line it cost some 330 ticks a call in most copies of
// one binary (values with an exponent text). Stack effect: pops 1.
[[gnu::always_inline]] inline void StoreWideMagnitude(int digits) {
  REAL10 y;
  StoreTop(&y);
  const int shift = real10::kExponentBias + real10::kFractionBits - (y.sign_exponent & real10::kExponentField);
  assert(shift >= 0 && shift < 64);
  const uint64_t floor = y.significand >> shift;
  const uint64_t lowest_full_field = digit_lanes::kPowersOfTen[digits - 1];
  RoundedMagnitude = floor < lowest_full_field ? lowest_full_field : floor;
}

// ---------------------------------------------------------------------------
// Text

// See CutOverlongPrefix.
FPBENCH_RARE_CASE PrefixEnd FinishOverlongPrefix(const char* text, char* out) { return CutOverlongPrefix(text, out); }

// Appends what fits of the number, written aside in OverflowNumber, after a
// prefix that filled most of ResultBuffer; its digits are written first.
// Returns the new end of the text.
FPBENCH_RARE_CASE char* AppendOverflowNumber(char* out, char* last, char* point, const char* number_end) {
  if (last != nullptr) WriteDigits(RoundedMagnitude, last, point);
  return AppendAside(out, OverflowNumber, number_end);
}

// Steps 7 to 12: lays out the number in ST(0) at out with the given count
// of significant digits and pops it; N is left in RoundedMagnitude.
[[gnu::always_inline]] inline NumberField LayOutNumber(char* out, int digits, ValueBits bits) {
  // Step 7: zero, the special values and the sign, from the class that the
  // bits gave; a REAL10 denormal goes on like a number.
  const uint16_t status = bits.status;
  if ((status & fxam::kClassMask) != fxam::kNormal) [[unlikely]] {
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

  // Step 8: E, floor(log10|x|) except right next to a power of ten, where
  // it is float$'s.
  int32_t exponent = DecimalExponentOf(bits.form);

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

  // Step 10: y = |x| * 10^(D-1-E) + 0.5 and N = floor(y). A y of 10^D or
  // more has carried into a (D+1)-th digit: float$ compares y with the exact
  // table entry 10^D; since 10^D is an integer, N >= 10^D says the same.
  ScaleAndRound(&PowerTable[scale_index]);
  if (requested_digits < kFirstWideDigits) {
    StoreMagnitude();
  } else {
    StoreWideMagnitude(requested_digits);
  }
  const bool carry = RoundedMagnitude >= digit_lanes::kPowersOfTen[requested_digits];

  // Steps 11 and 12: the digit field, and the exponent text.
  return PlaceDigitField(number, layout, digits, exponent, carry);
}

}  // namespace

// ---------------------------------------------------------------------------

uint32_t FloatDollarFastCodeSize() {
  return static_cast<uint32_t>(__stop_floatdollar_fast_code - __start_floatdollar_fast_code) +
         static_cast<uint32_t>(sizeof(ConstantBlock));
}

uint32_t FloatDollarFastTableSize() { return sizeof kDecimalThresholds; }

DecimalExponentGuess DecimalExponentFromBits(uint64_t significand, int32_t binary_exponent) {
  return ExponentFromBits({significand, binary_exponent});
}

int32_t LogDecimalExponent(const REAL10& magnitude) {
  const uint16_t caller = X87ControlWord();
  X87LoadControlWord(static_cast<uint16_t>((caller & ~kX87RoundingField) | kWorkingControlBits));
  // Stack effect: pushes 1, then none, then pops 1.
  asm volatile("fldt %0" ::"m"(magnitude));
  const int32_t exponent = EstimateDecimalExponent();
  DiscardTop();
  X87LoadControlWord(caller);
  return exponent;
}

FPBENCH_FLOATDOLLAR_FAST_CODE char* FloatDollarFast(const char* format, uintptr_t source) {
  // Step 1: the prefix of the format text and its precision code.
  const FormatPrefix prefix = ReadFormatPrefix<FinishOverlongPrefix>(format, OverflowNumber);
  char* out = prefix.out;
  const int digits = prefix.digits;
  const char* const suffix = prefix.suffix;
  char* const overflow_prefix_end = prefix.overflow_prefix_end;

  // Step 2: a table to be built starts from clear exception flags.
  const bool table_ready = ReadyWord() != 0;
  if (!table_ready) ClearExceptionFlags();

  // Steps 3 and 4: working control word; the caller's ST(0) freed.
  EnterWorkingState();

  // Step 5: the power table, on first use and after its ready word is cleared.
  if (!table_ready) {
    BorrowRegisters(2);
    BuildPowerTable();
  }

  // Step 6: x, one REAL8 by address or the operand chain.
  ValueBits bits;
  if (OperandSlots[0] == 0) {
    PushReal8(reinterpret_cast<const REAL8*>(source));
    bits = BitsOfReal8(reinterpret_cast<const REAL8*>(source));
  } else {
    bits = LoadOperandChain(static_cast<uint32_t>(source));
  }

  // Steps 7 to 12: the number, all but its digits.
  NumberField number = LayOutNumber(out, digits, bits);
  out = number.end;
  if (overflow_prefix_end != nullptr) [[unlikely]] {
    out = AppendOverflowNumber(overflow_prefix_end, number.last, number.point, number.end);
    number.last = nullptr;
  }

  // Step 13: terminator and suffix, then the caller's registers and control
  // word come back.
  FinishText(out, suffix);
  LeaveWorkingState();

  // Step 11's digits come last: they go only into the field that ends at
  // `last` and need no x87 register, so nothing else has to wait for them.
  if (number.last != nullptr) WriteDigits(RoundedMagnitude, number.last, number.point);
  return ResultBuffer;
}

}  // namespace fpbench
