// float$fast: float$'s contract, texts and x87 behaviour at a lower cost.
//
// The steps are float$'s (see float_dollar.cpp): the value x is brought to
// an integer of D digits by one multiplication with a power of ten from the
// same PowerTable, rounded by adding one half and stored as a 64-bit
// integer with the floor. These things differ:
// - the decimal exponent E that picks the power comes from the value's
//   binary exponent and significand bits, compared with where each power of
//   ten begins (decimal_thresholds.h), instead of from log10(2) * log2|x|,
//   for every finite value of every type. Right next to a power of ten,
//   where that logarithm can land on either side of it, the logarithm is
//   computed as float$ computes it, so that E is always float$'s E; beyond
//   the table's reach float$'s steps of 10^22 run without a logarithm;
// - one operand (a REAL8 by address, or any type through the descriptor)
//   is converted in integers, with no x87 arithmetic and no control-word
//   load, wherever the x87 state afterwards is float$'s (see
//   PlanInIntegers): the x87 unit's rounded steps are exact integer work on
//   the significands;
// - the digits are written by WriteDigitLanes (digit_lanes.h), which writes
//   what qwtoa writes without one multiplication per digit, and the carry
//   is read from the rounded integer;
// - of the caller's registers only as many are freed as a path needs: none
//   in integers, one on the x87 path's common case (x is scaled and rounded
//   in place), up to three; the class of x comes from its bits, as float$
//   takes it.
// The x87 path works as float$ does, rounding toward minus infinity at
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
#include "floatdollar/exact_powers.h"
#include "floatdollar/exact_step.h"
#include "floatdollar/format_and_layout.h"
#include "floatdollar/operand_chain.h"
#include "floatdollar/power_table_constants.h"
#include "floatdollar/x87_call_parts.h"
#include "floatdollar/x87_decimal_steps.h"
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

// The table's indexing (kIndexOfOne, kIndexOfExactStep) is in
// x87_decimal_steps.h.

// The working control word, the constant block and the first wide digit
// count are float$'s, in x87_call_parts.h.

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
    // Padding, a placement the layout test checks: the two loads must not
    // meet in one predictor slot (some 330 ticks more per call in
    // fast_float_bench when they did on paths of 17 to 19 digits). Three
    // bytes were measured before the common case moved to integers; with
    // the x87 path's code laid out anew, six kept the slots apart (three
    // would share one), and since the merge of the integer path's and the
    // beyond-reach work eight do: with six, every path of the x87 path
    // paid some 330 ticks more in three of five runs. What padding did not
    // cure, the same cost in most copies of one binary, was a call out of
    // line between the loads (the wide store is inline now, see
    // StoreWideMagnitude).
    asm volatile(".nops 8\n\t1: fldcw %[caller]\n\t" FPBENCH_RECORD_CONTROL_WORD_LOAD ::[caller] "m"(CallerControlWord));
  }
}

// Fills PowerTable: 300 times the running product is multiplied by 0.1 and
// stored, rounded down to REAL8. Stack effect: none (pushes 2, pops 2).
FPBENCH_RARE_CASE void BuildPowerTable() {
  FillPowerTable(PowerTable, &kConstants.start_value, &kConstants.factor);
}

// ---------------------------------------------------------------------------
// The value's bits, read from where it came from

// What the bits tell of x before the x87 unit is asked: the binary form of
// its magnitude, and its class and sign as fxam would report them once it
// is loaded (so that no fxam and no status-word read is needed).
struct ValueBits {
  BinaryForm form;
  uint16_t status;  // fxam's class and sign bits
  bool loads_as_denormal;  // a REAL4 or REAL8 denormal: its load raises the denormal flag (false when not given)
};

// A zero has no binary form; LayOutNumber never asks for one.
constexpr BinaryForm kNoBinaryForm = {0, 0};

// A denormal fraction f * 2^lowest_binade, normalised: its leading bit
// moved to bit 63 (f is not zero).
inline BinaryForm NormalisedDenormal(uint64_t fraction, int32_t lowest_binade) {
  const int shift = __builtin_clzll(fraction);
  return {fraction << shift, lowest_binade + 63 - shift};
}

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
  if (biased == 0) {
    if ((bits & 0x7FFFFF) == 0) return {kNoBinaryForm, status};
    return {NormalisedDenormal(bits & 0x7FFFFF, -149), status, true};
  }
  return {{(uint64_t{bits} << 40) | (uint64_t{1} << 63), biased - 127}, status};
}

// A denormal (exponent field 0) is f * 2^-1074, normalised as the x87 unit
// holds it once loaded.
inline ValueBits BitsOfReal8(const REAL8* value) {
  uint64_t bits;
  std::memcpy(&bits, value, sizeof bits);
  const int32_t biased = (bits >> 52) & 0x7FF;
  const uint64_t fraction = bits & 0xFFFFFFFFFFFFF;
  const uint16_t status = WithSign(ClassOfIeee(biased, 0x7FF, fraction == 0), bits >> 63);
  if (biased == 0) [[unlikely]] {
    if (fraction == 0) return {kNoBinaryForm, status};
    return {NormalisedDenormal(fraction, -1074), status, true};
  }
  return {{(bits << 11) | (uint64_t{1} << 63), biased - 1023}, status};
}

// A REAL10 keeps its encoding in the register: a zero exponent field is a
// zero or a denormal, f * 2^-16445 (a pseudo-denormal, with bit 63 set, too:
// the unit reads it so); without the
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
  BinaryForm form = {copy.significand, biased - real10::kExponentBias};
  if (biased == 0) form = copy.significand == 0 ? kNoBinaryForm : NormalisedDenormal(copy.significand, -16445);
  return {form, WithSign(status, copy.sign_exponent >> 15)};
}

// The slot's lower 32 bits; zero only when its upper half alone was set.
inline ValueBits BitsOfInteger(int32_t value) {
  const uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  if (magnitude == 0) return {kNoBinaryForm, fxam::kZero};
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

// What the bits of one slot's operand tell, as its descriptor field gives
// its type and negation, without loading it.
[[gnu::always_inline]] inline ValueBits BitsOfOperand(uint32_t field, uintptr_t slot) {
  ValueBits bits;
  switch ((field >> 3) & 3) {
    case 0:
      bits = BitsOfInteger(static_cast<int32_t>(slot));
      break;
    case 1:
      bits = BitsOfReal4(reinterpret_cast<const REAL4*>(slot));
      break;
    case 2:
      bits = BitsOfReal8(reinterpret_cast<const REAL8*>(slot));
      break;
    default:
      bits = BitsOfReal10(reinterpret_cast<const REAL10*>(slot));
      break;
  }
  if (field & operand::kNegate) bits.status ^= fxam::kNegative;
  return bits;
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

// E = log10(2) * log2(ST(0)) stored as an integer: under the working control
// word both the constant and the product are rounded down and the store
// takes the floor. Stack effect: none (pushes 2, pops 2; x stays).
inline int32_t EstimateDecimalExponent() { return StoreLogDecimalExponent(&DecimalExponent); }

// b_k = floor(k log2 10).
inline int32_t BinadeOfPower(int32_t k) {
  return static_cast<int32_t>((int64_t{k} * kLog2Of10Numerator) >> kLog2Of10Shift);
}

// floor(b log10 2).
inline int32_t FloorLog10OfBinade(int32_t b) {
  return static_cast<int32_t>((int64_t{b} * kLog10Of2Numerator) >> kLog10Of2Shift);
}

// A far power's threshold from a coarse power times a near one: the top 64
// bits of the product of their significands (its leading bit is bit 127 or
// 126).
FPBENCH_FLOATDOLLAR_FAST_CODE [[gnu::noinline]] uint64_t FarThresholdSignificand(int32_t k) {
  // j = floor((k + kCoarseStep / 2) / kCoarseStep), with a positive dividend.
  constexpr int32_t kBias = -kFirstCoarse * kCoarseStep;
  const int32_t j = (k + kCoarseStep / 2 + kBias) / kCoarseStep - kBias / kCoarseStep;
  const int32_t r = k - kCoarseStep * j;
  const unsigned __int128 product = static_cast<unsigned __int128>(kCoarseSignificands[j - kFirstCoarse]) *
                                    kNearThresholds[r - kFirstNearPower];
  return static_cast<uint64_t>(product >> 127 ? product >> 64 : product >> 63);
}

// The far band grows with |k|, as the logarithm's error does.
inline uint64_t FarHandOverBand(int32_t k) {
  const uint64_t magnitude = static_cast<uint64_t>(k < 0 ? -int64_t{k} : int64_t{k});
  return kFarBandPerPower * magnitude + kFarThresholdError;
}

inline bool IsNearPower(int32_t k) {
  return static_cast<uint32_t>(k - kFirstNearPower) < static_cast<uint32_t>(kNearPowerCount);
}

// E from the bits of |x| = m * 2^(b-63), for every finite x87 value:
// below = floor(b log10 2) is E unless the next power of ten, 10^(below+1),
// lies in the same binade and m reaches its threshold. Within the hand-over
// band of a threshold the logarithm decides. The near thresholds (every
// REAL8) come from their table, the far ones (REAL10 only) from two entries.
// With margins, E is that of every significand from m - below_margin to
// m + above_margin (in m's binade), and handed over where it might not be.
[[gnu::always_inline]] inline DecimalExponentGuess ExponentFromBits(BinaryForm form, uint64_t below_margin = 0,
                                                                     uint64_t above_margin = 0) {
  // below = floor(b log10 2); the next power lies in this binade when the
  // next binade's lowest value lies above it, that is when floor((b + 1)
  // log10 2) = below + 1 (b = -1 aside: 10^0 = 2^0 begins binade 0). Both
  // products come from b alone, and the verdict is a flag, not a branch:
  // on random magnitudes a branch here would go either way.
  const int64_t product = int64_t{form.binary_exponent} * kLog10Of2Numerator;
  const int32_t below = static_cast<int32_t>(product >> kLog10Of2Shift);
  const int32_t next = below + 1;
  const bool next_in_binade =
      static_cast<int32_t>((product + kLog10Of2Numerator) >> kLog10Of2Shift) == next && form.binary_exponent != -1;
  const uint32_t near_index = static_cast<uint32_t>(next - kFirstNearPower);
  uint64_t threshold, band;
  if (near_index < static_cast<uint32_t>(kNearPowerCount)) [[likely]] {
    threshold = kNearThresholds[near_index];
    band = kNearHandOverBand;
  } else {
    threshold = FarThresholdSignificand(next);
    band = FarHandOverBand(next);
  }
  // m within [threshold - band - above_margin, threshold + band + below_margin].
  if (next_in_binade &&
      form.significand - threshold + band + above_margin <= 2 * band + above_margin + below_margin) [[unlikely]]
    return {0, true};
  return {below + (next_in_binade & (form.significand >= threshold)), false};
}

// The smallest positive normal REAL8, 2^-1022: far below a unit in the last
// place of y, which is at least 0.5.
constexpr double kSmallestNormal = 2.2250738585072014e-308;

// float$'s logarithm leaves the precision flag set: its E is the floor of an
// irrational product, for every |x| but 1 (log2 1 = 0), and for |x| = 1 the
// rounding store of 10^(D-1) + 0.5 sets it anyway. Where the bits stand in
// for the logarithm, y + 2^-1022 rounded down, which is y again, sets the
// flag in its place (y, not |x|: for a |x| below 2^-958 the sum would not be
// |x|). Stack effect: none (ST(0) stays as it is).
inline void RaisePrecisionFlag() { asm volatile("faddl %0" ::"m"(kSmallestNormal)); }

// Step 8: E from the bits, or float$'s logarithm where they leave it open.
// Stack effect: none.
[[gnu::always_inline]] inline DecimalExponentGuess DecimalExponentOf(BinaryForm form) {
  const DecimalExponentGuess guess = ExponentFromBits(form);
  if (guess.handed_over) [[unlikely]] {
    BorrowRegistersUnderTop(3);
    return {EstimateDecimalExponent(), true};
  }
  return guess;
}

// The binary form of ST(0), a positive number: stored and loaded back, so
// that no second register is needed. Stack effect: none.
inline BinaryForm FormOfTop() {
  REAL10 image;
  asm volatile("fstpt %0\n\tfldt %0" : "=m"(image));
  if ((image.sign_exponent & 0x7FFF) == 0) return NormalisedDenormal(image.significand, -16445);
  return {image.significand, (image.sign_exponent & 0x7FFF) - 16383};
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
// The common case in integers
//
// One REAL8 within the table's reach whose E the bits decide needs no x87
// arithmetic: the unit's steps are exact integer work on the significands.
// Under float$'s working word (64-bit precision, rounding down) and for a
// positive x = mx * 2^ex and table entry p = mp * 2^ep (64-bit significands):
// - fmul rounds the exact 128-bit product mx * mp down to its top 64 bits
//   Y: y1 = Y * 2^t;
// - fadd 0.5 rounds y1 + 0.5 down to 64 bits, and the store takes the floor.
//   y1 lies below 2^64 (at most 10^19 and a little), so the 64-bit grid
//   there holds every integer and rounding down keeps the floor: N =
//   floor(y1 + 0.5), which for t < 0 is (Y + 2^(-t-1)) >> -t, and for t = 0
//   (19 digits from 2^63 on) Y itself.
// float$'s register work leaves the caller's registers as they were, and
// with a masked caller its flags gain only the precision flag, which the
// call therefore requires to be set already (as from the second call on);
// a caller that unmasks exceptions gets its flags back as they were anyway.

// 2^(biased - 1023) * 1.fraction as a 64-bit significand and the exponent
// of its last bit, for a normal REAL8.
struct ScaledInteger {
  uint64_t significand;
  int32_t exponent;  // of the significand's last bit
};

inline ScaledInteger IntegerFormOf(const REAL8* value) {
  uint64_t bits;
  std::memcpy(&bits, value, sizeof bits);
  return {(bits << 11) | (uint64_t{1} << 63), static_cast<int32_t>((bits >> 52) & 0x7FF) - 1023 - 63};
}

// N = floor(RD64(x * p) + 0.5), as fmul, fadd and the store give it; for 17
// to 19 digits with StoreWideMagnitude's correction (a field one digit
// short raised to 10^(D-1)).
[[gnu::always_inline]] inline uint64_t ScaleAndRoundInIntegers(BinaryForm x, const double* scale, int digits) {
  const ScaledInteger p = IntegerFormOf(scale);
  const unsigned __int128 product = static_cast<unsigned __int128>(x.significand) * p.significand;
  const uint64_t high = static_cast<uint64_t>(product >> 64);
  const uint64_t low = static_cast<uint64_t>(product);
  // x * p = P * 2^k exactly; fmul keeps Y = floor(P / 2^r), r = 63 + top
  // by P's leading bit, and y1 = Y * 2^t, t = k + r.
  const int32_t k = x.binary_exponent - 63 + p.exponent;
  const uint64_t top = high >> 63;
  uint64_t n;
  if (k + 63 + static_cast<int32_t>(top) < 0) [[likely]] {
    // For s = -t >= 1: floor(Y * 2^-s + 1/2) = floor((q + 1) / 2) with q =
    // floor(Y / 2^(s-1)) = floor(P / 2^(r+s-1)) = floor(P / 2^(-k-1)), whatever
    // r is. The shift is 63 (then P < 2^127 and q = Y) to 127, and q < 2^64;
    // (q >> 1) + (q & 1) does not overflow where q + 1 would.
    const int shift = -k - 1;
    assert(shift >= 63 && shift < 128);
    const uint64_t q = shift >= 64 ? high >> (shift - 64) : (high << 1) | (low >> 63);
    n = (q >> 1) + (q & 1);
  } else {
    // t = 0 (19 digits from 2^63 on): y1 + 0.5 rounds down to y1 = Y.
    assert(k + 63 + static_cast<int32_t>(top) == 0);
    n = top ? high : (high << 1) | (low >> 63);
  }
  if (digits >= kFirstWideDigits) {
    const uint64_t lowest_full_field = digit_lanes::kPowersOfTen[digits - 1];
    if (n < lowest_full_field) n = lowest_full_field;
  }
  return n;
}

// The status word, read without waiting. Stack effect: none.
inline uint16_t StatusWord() {
  uint16_t status;
  asm volatile("fnstsw %0" : "=a"(status));
  return status;
}

constexpr uint16_t kPrecisionFlag = 0x0020;  // PE, set by an inexact result

// x * 10^k with 10^k's threshold significand s_k (within 3 units of the
// exact 10^k * 2^(63 - b_k), see DecimalThresholdOf): the top 64 bits of the
// 128-bit product, which lie less than 6 units above and 7 below the exact
// x * 10^k (when bit 126 leads, the threshold's 3 units count twice and the
// truncation loses up to one more).
static_assert(kFarThresholdError <= 2, "TimesPowerOfTen's bound of 6 and 7 units takes far thresholds within 2 of exact");

// x times 10^k's significand, a 128-bit product below 2^128 whose leading
// bit is 127 or 126: its top 64 bits from that bit on, and their exponent.
// The leading bit is chosen by arithmetic, not a branch: beyond the
// table's reach it goes either way.
inline BinaryForm TopOfPowerProduct(unsigned __int128 product, BinaryForm x, int32_t k) {
  const uint64_t high = static_cast<uint64_t>(product >> 64), low = static_cast<uint64_t>(product);
  const uint64_t bit_127_clear = high >> 63 ^ 1;  // 1 when bit 126 leads
  return {high << bit_127_clear | (low >> 63 & bit_127_clear),
          x.binary_exponent + BinadeOfPower(k) + 1 - static_cast<int32_t>(bit_127_clear)};
}

inline BinaryForm TimesPowerOfTen(BinaryForm x, int32_t k) {
  const uint64_t power = IsNearPower(k) ? kNearThresholds[k - kFirstNearPower] : FarThresholdSignificand(k);
  return TopOfPowerProduct(static_cast<unsigned __int128>(x.significand) * power, x, k);
}

// x * 10^(-22 n) for the step count n of a normal REAL8 (-14 to 14, 10^-308
// to 10^308), from the 128-bit power S = floor(10^k 2^(127 - b_k)), k = -22 n
// (exact_powers.h, less than one unit below 10^k 2^(127 - b_k)): the exact
// product lies in [P, P + x) for P = x S (192 bits), so its top 128 bits in
// [T, T + 2) for T = floor(P / 2^64), and the result, T's upper 64 bits
// from its leading bit (127 or 126), lies at most one unit and 2^-62 below
// the exact x 10^k: r* in [wide, wide + 1 + 2^-62).
constexpr int32_t kLargestPreciseSteps = 14;
static_assert(kFirstExactPowersPower <= -kExactStepPower * kLargestPreciseSteps &&
                  kLastExactPowersPower >= kExactStepPower * kLargestPreciseSteps,
              "exact_powers.h holds every 10^(-22 n) of a normal REAL8");
inline bool HasPreciseStepPower(int32_t steps) {
  return static_cast<uint32_t>(steps + kLargestPreciseSteps) <= static_cast<uint32_t>(2 * kLargestPreciseSteps);
}

inline BinaryForm TimesPreciseStepPower(BinaryForm x, int32_t steps) {
  using u128 = unsigned __int128;
  const ExactPower& power = kExactPowers[-kExactStepPower * steps - kFirstExactPowersPower];
  // T = x * upper + floor(x * lower / 2^64), below 2^128.
  const u128 top = u128{x.significand} * power.high + static_cast<uint64_t>((u128{x.significand} * power.low) >> 64);
  return TopOfPowerProduct(top, x, -kExactStepPower * steps);
}

// float$'s steps one by one: n steps of 10^22, dividing for n > 0.
inline BinaryForm StepByStep(BinaryForm x, int32_t steps) {
  for (; steps > 0; --steps) x = OverExactStep(x);
  for (; steps < 0; ++steps) x = TimesExactStep(x);
  return x;
}

// The decimal exponent and rounded integer of a reduced value r, scaled
// for `digits`; handed over when the bits leave E open.
struct ReducedResult {
  DecimalExponentGuess exponent;
  int32_t scale_index;
};

inline ReducedResult ReducedExponent(BinaryForm r, int digits) {
  const DecimalExponentGuess guess = ExponentFromBits(r);
  return {guess, kIndexOfOne + 1 + guess.exponent - digits};
}

// Whether N = floor(r p + 0.5), as ScaleAndRoundInIntegers gives it below
// 2^63 (t < 0), is the same for every significand r from x - below to
// x + above in x's binade: with r p = Q 2^-s for the 128-bit Q = r * mp,
// N = floor((Q + 2^(s-1)) / 2^s), and the window moves Q by below * mp
// down and above * mp up, so N stays where the fraction (Q + 2^(s-1)) mod
// 2^s keeps that far from both ends. First tested on the fraction's upper
// 64 bits against below and above (as if mp were 2^64), then, where that
// fails, exactly. Where N reaches 2^63 (s = 64, at 19 digits) the rounding
// may be t = 0's, which this does not model: it never settles there.
[[gnu::always_inline]] inline bool RoundingSettled(BinaryForm x, const double* scale, uint64_t below,
                                                   uint64_t above) {
  using u128 = unsigned __int128;
  const ScaledInteger p = IntegerFormOf(scale);
  const int32_t s = 63 - x.binary_exponent - p.exponent;
  if (s <= 64 || s > 127) return false;
  const u128 product = u128{x.significand} * p.significand;
  const uint64_t field = (uint64_t{1} << (s - 64)) - 1;  // 2^(s-64) - 1
  // The fraction's upper 64 bits: 2^(s-1) adds 2^(s-65) to the product's;
  // a carry out of them is a multiple of 2^(s-64) and drops out.
  const uint64_t upper = (static_cast<uint64_t>(product >> 64) + (field >> 1) + 1) & field;
  // below <= upper and upper + above + 1 <= 2^(s-64).
  if (field >= above + below && upper - below <= field - above - below) [[likely]] return true;
  const u128 end = (u128{1} << s) - 1;  // the fraction's largest value
  const u128 fraction = (product + (u128{1} << (s - 1))) & end;
  const u128 down = u128{below} * p.significand, up = u128{above} * p.significand;
  // down <= fraction and fraction + up <= end.
  return end >= down + up && fraction - down <= end - down - up;
}

// The steps' drift (StepsDriftBound): below 2^psi G(n) + 1 units, with
// 2^psi at most (wide + 7) / 2^63, for which (wide >> 32) + 2 stands in
// times 2^-31 from above.
inline uint64_t DriftOfSteps(uint64_t wide_significand, uint32_t steps) {
  assert(steps <= 229);  // the range the test covers
  return ((((wide_significand >> 32) + 2) * (kDriftPerStep * steps + kDriftBase)) >> (31 + kDriftFractionBits)) + 1;
}

// What PlanInIntegers found: the value to scale (x, or x brought within the
// table's reach by float$'s steps of 10^22), its scale entry, and E.
struct IntegerPlan {
  BinaryForm scaled;
  int32_t scale_index;
  int32_t exponent;
};

// How far (in units of its significand) x keeps from every power of ten
// and from its binade's ends for its steps of 10^22 to need no check of
// the reduced value's E: then x lies more than (band + margin) 2^-64 from
// each power, relatively, so does r* = x 10^(-22n), and the steps' result
// r, less than n 2^-63 below r*, more than (margin - 2n) / 2 units of its
// own (each at most 2^-63 of it): beyond r's hand-over band B (r's E is 0
// to 21, a near power) and the thresholds' 3 units when margin >= 2 B +
// 2n + 6, which 2 B + 1024 is for n up to 256. E - 22n is then its E.
// Near a power the logarithm's band takes the x87 path anyway; the few
// more values that the margin sends there (some 2^-50 of them) come out
// the same.
constexpr uint64_t kReductionMargin = 2 * kNearHandOverBand + 1024;

// PlanInIntegers beyond the table's reach: x (plan->scaled, of E
// `exponent`) reduced by float$'s steps of 10^22, its plan completed;
// false where the x87 path must decide. Out of line: inline, its 128-bit
// products took the registers of the common path, which then kept E and
// the significand on the stack for every call (some 4 ticks on the
// table values with an exponent text of three digits).
FPBENCH_FLOATDOLLAR_FAST_CODE [[gnu::noinline]] bool PlanBeyondReach(int32_t exponent, int digits, IntegerPlan* plan) {
  // float$'s steps (ScaleIntoTableReach) until E lies in 0 to 21: n
  // divisions by 10^22 for E >= 22, -n multiplications for E < 0. Then E
  // afresh from the reduced value's bits.
  // n = floor(E / 22), from a positive dividend: every E of a REAL10
  // (-4951 to 4932) lies above -22 * kStepBias.
  constexpr int32_t kStepBias = 256;
  const int32_t steps =
      static_cast<int32_t>(static_cast<uint32_t>(exponent + kExactStepPower * kStepBias) / kExactStepPower) -
      kStepBias;
  assert(steps != 0);
  // Each step rounds down by less than a unit of its result, so the
  // steps' result r lies less than the drift (DriftOfSteps, about 0.72 n
  // to 1.44 n units) below the exact r* = x 10^(-22 n); one product with
  // 10^(-22 n) gives r*: for a REAL8's n to within one unit below
  // (TimesPreciseStepPower), else within 6 units above and 7 below. Where the
  // window stays in wide's binade and the rounding fraction keeps its width
  // from both ends (RoundingSettled), every r in [wide - below, wide +
  // above] gives wide's N, and the steps one by one are needed only
  // elsewhere. r's E is E - 22n where x keeps kReductionMargin from its
  // binade's ends (and, by PlanInIntegers' ExponentFromBits, from the
  // powers).
  // The 128-bit power only where a unit of N is narrow enough in r for the
  // window's width to matter (from 16 digits on): at fewer digits nearly
  // every window settles anyway (at 15 digits 99.9%), and the second
  // multiplication would lengthen their path.
  constexpr int kFirstDigitsForPrecisePower = 16;
  const bool precise = digits >= kFirstDigitsForPrecisePower && HasPreciseStepPower(steps);
  const BinaryForm wide = precise ? TimesPreciseStepPower(plan->scaled, steps)
                                  : TimesPowerOfTen(plan->scaled, -kExactStepPower * steps);
  const int32_t reduced_exponent = exponent - kExactStepPower * steps;
  ReducedResult result = {{reduced_exponent, false}, kIndexOfOne + 1 + reduced_exponent - digits};
  const uint64_t drift = DriftOfSteps(wide.significand, static_cast<uint32_t>(steps < 0 ? -steps : steps));
  // r lies in (r* - drift, r*]. From the 128-bit power r* lies in [wide,
  // wide + 1 + 2^-62), so r in [wide - drift + 1, wide + 1]: below the
  // drift (1 to spare), above 1. From the 64-bit power wide lies less than
  // 6 units above r* and 7 below (TimesPowerOfTen): 8 on both sides, with 1
  // to spare.
  constexpr uint64_t kWideError = 8;
  const uint64_t below = precise ? drift : drift + kWideError, above = precise ? 1 : kWideError;
  BinaryForm reduced = wide;
  const uint64_t x_offset = plan->scaled.significand - (uint64_t{1} << 63);
  // At 19 digits the steps run at once: a unit of N is m/N units of r, at
  // most 18.4 there, less than the 64-bit power's narrowest window (19), so
  // none of those settles; the 128-bit power's (the drift and 1) settles
  // some, too few to pay for the test (REAL8 beyond reach 0.75 to 0.82 of
  // to_chars with it).
  constexpr int kDigitsNoWindowSettles = 19;
  const bool bounded = digits < kDigitsNoWindowSettles &&
                       // x keeps the margin from its binade's ends: m in [2^63 + margin, 2^64 - 1 - margin]
                       x_offset - kReductionMargin <= (uint64_t{1} << 63) - 1 - 2 * kReductionMargin &&
                       wide.significand - (uint64_t{1} << 63) >= below &&
                       wide.significand <= ~uint64_t{0} - above &&
                       RoundingSettled(wide, &PowerTable[result.scale_index], below, above);
  if (!bounded) [[unlikely]] {
    reduced = StepByStep(plan->scaled, steps);
    result = ReducedExponent(reduced, digits);
    if (result.exponent.handed_over) return false;
  }
#ifndef NDEBUG
  {
    // The bound's claim, checked where asserts are on (sanitizer and fuzz
    // builds): the steps one by one give the same E and N.
    const BinaryForm exact = StepByStep(plan->scaled, steps);
    const ReducedResult exact_result = ReducedExponent(exact, digits);
    assert(!exact_result.exponent.handed_over && exact_result.exponent.exponent == result.exponent.exponent);
    assert(ScaleAndRoundInIntegers(exact, &PowerTable[result.scale_index], digits) ==
           ScaleAndRoundInIntegers(reduced, &PowerTable[result.scale_index], digits));
  }
#endif
  plan->scaled = reduced;
  plan->scale_index = result.scale_index;
  plan->exponent = result.exponent.exponent + steps * kExactStepPower;
  return true;
}

// Whether this operand can be converted in integers alone, and then how: a
// zero (float$ raises nothing for it), or a normal number (a REAL4 or REAL8
// denormal's load raises the denormal flag, a REAL10 denormal's arithmetic)
// whose E the bits decide (and, beyond the table's reach, the reduced
// value's E), with the precision flag already set.
[[gnu::always_inline]] inline bool PlanInIntegers(ValueBits bits, int digits, IntegerPlan* plan) {
  const uint16_t value_class = bits.status & fxam::kClassMask;
  if (value_class == fxam::kZero) return true;
  if (value_class != fxam::kNormal || bits.loads_as_denormal) return false;
  const DecimalExponentGuess guess = ExponentFromBits(bits.form, kReductionMargin, kReductionMargin);
  if (guess.handed_over) return false;
  *plan = {bits.form, kIndexOfOne + 1 + guess.exponent - digits, guess.exponent};
  if (static_cast<uint32_t>(plan->scale_index) >= static_cast<uint32_t>(kPowerTableSize)) [[unlikely]] {
    IntegerPlan far = *plan;  // its own copy: *plan stays in registers
    if (!PlanBeyondReach(guess.exponent, digits, &far)) return false;
    *plan = far;
  }
  return (StatusWord() & kPrecisionFlag) != 0;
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
// then taken afresh, from its bits as float$ takes it from its logarithm,
// and it is converted as usual; the steps are added back to the exponent,
// which lies far outside the plain layouts. `logarithm` says whether the
// logarithm has run (and set the precision flag). Stack effect: none (ST(0)
// replaced by the reduced value).
FPBENCH_RARE_CASE ReachedScale ScaleIntoTableReach(int32_t exponent, int digits, bool& logarithm) {
  const int32_t steps = StepIntoTableReach(exponent, &PowerTable[kIndexOfExactStep]);
  const DecimalExponentGuess reduced = DecimalExponentOf(FormOfTop());
  logarithm |= reduced.handed_over;
  return {reduced.exponent + steps * kExactStepPower, kIndexOfOne + 1 + reduced.exponent - digits};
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
// of significant digits and pops it; N is left in RoundedMagnitude. In
// integers (kInIntegers) the number is the REAL8 that `bits` describe, not
// on the stack, and `plan` says how to scale it.
template <bool kInIntegers>
[[gnu::always_inline]] inline NumberField LayOutNumber(char* out, int digits, ValueBits bits,
                                                       const IntegerPlan& plan) {
  // Step 7: zero, the special values and the sign, from the class that the
  // bits gave; a REAL10 denormal goes on like a number.
  const uint16_t status = bits.status;
  if ((status & fxam::kClassMask) != fxam::kNormal) [[unlikely]] {
    if ((status & fxam::kClassMask) == fxam::kZero) {
      if constexpr (!kInIntegers) DiscardTop();
      *out = '0';
      return {nullptr, nullptr, out + 1};
    }
    if constexpr (!kInIntegers) {
      if ((status & fxam::kClassMask) != fxam::kDenormal)
        return {nullptr, nullptr, WriteSpecialValue(out, status)};
    }
  }
  if (status & fxam::kNegative) {
    *out++ = '-';
    if constexpr (!kInIntegers) AbsTop();
  }
  char* const number = out;  // S: where the number proper begins

  // Step 8: E, floor(log10|x|) except right next to a power of ten, where
  // it is float$'s.
  int32_t exponent = plan.exponent;
  bool logarithm = false;
  if constexpr (!kInIntegers) {
    const DecimalExponentGuess guess = DecimalExponentOf(bits.form);
    exponent = guess.exponent;
    logarithm = guess.handed_over;
  }

  // Step 9: the scale factor 10^(D-1-E), entry 156 + E - D; values beyond
  // the table's reach are first reduced.
  const int requested_digits = digits;
  int32_t scale_index = kInIntegers ? plan.scale_index : kIndexOfOne + 1 + exponent - digits;
  if constexpr (!kInIntegers) {
    if (static_cast<uint32_t>(scale_index) >= static_cast<uint32_t>(kPowerTableSize)) [[unlikely]] {
      const ReachedScale reached = ScaleIntoTableReach(exponent, digits, logarithm);
      exponent = reached.exponent;
      scale_index = reached.scale_index;
    }
  }
  const int layout = ChooseLayout(number, exponent, digits);

  // Step 10: y = |x| * 10^(D-1-E) + 0.5 and N = floor(y). A y of 10^D or
  // more has carried into a (D+1)-th digit: float$ compares y with the exact
  // table entry 10^D; since 10^D is an integer, N >= 10^D says the same.
  if constexpr (kInIntegers) {
    RoundedMagnitude = ScaleAndRoundInIntegers(plan.scaled, &PowerTable[scale_index], requested_digits);
  } else {
    ScaleAndRound(&PowerTable[scale_index]);
    if (!logarithm) RaisePrecisionFlag();
    if (requested_digits < kFirstWideDigits) {
      StoreMagnitude();
    } else {
      StoreWideMagnitude(requested_digits);
    }
  }
  const bool carry = RoundedMagnitude >= digit_lanes::kPowersOfTen[requested_digits];

  // Steps 11 and 12: the digit field, and the exponent text. In integers
  // the default seven digits are written at once, in one store inline;
  // other counts and a carry go to WriteDigits at the end.
  NumberField field = PlaceDigitField<WriteExponentByPairs>(number, layout, digits, exponent, carry);
  static_assert(kDefaultDigits == 7, "WriteSevenDigitField writes the default count");
  if constexpr (kInIntegers) {
    if (requested_digits == kDefaultDigits && !carry) [[likely]] {
      WriteSevenDigitField(RoundedMagnitude, field.last, field.point);
      field.last = nullptr;
    }
  }
  return field;
}

}  // namespace

// ---------------------------------------------------------------------------

uint32_t FloatDollarFastCodeSize() {
  return static_cast<uint32_t>(__stop_floatdollar_fast_code - __start_floatdollar_fast_code) +
         static_cast<uint32_t>(sizeof(ConstantBlock));
}

DecimalThreshold DecimalThresholdOf(int32_t k) {
  return {IsNearPower(k) ? kNearThresholds[k - kFirstNearPower] : FarThresholdSignificand(k), BinadeOfPower(k)};
}

int32_t PowerBelowBinade(int32_t b) { return FloorLog10OfBinade(b); }

uint64_t HandOverBandOf(int32_t k) { return IsNearPower(k) ? kNearHandOverBand : FarHandOverBand(k); }

bool Real10NextToThreshold(const DecimalThreshold& t, int64_t offset, REAL10* x) {
  uint64_t m = t.significand + static_cast<uint64_t>(offset);
  int32_t b = t.binary_exponent;
  if (offset < 0 && m < (uint64_t{1} << 63)) {
    m <<= 1;
    --b;
  }
  constexpr int32_t kSmallestNormalBinade = 1 - 16383;
  if (b >= kSmallestNormalBinade) {
    *x = {m, static_cast<uint16_t>(b + 16383)};
    return true;
  }
  const int shift = kSmallestNormalBinade - b;
  if (shift >= 64 || (m & ((uint64_t{1} << shift) - 1)) != 0) return false;
  *x = {m >> shift, 0};
  return x->significand != 0;
}

uint64_t StepsDriftBound(uint64_t wide_significand, uint32_t steps) { return DriftOfSteps(wide_significand, steps); }

BinaryForm PreciseStepProduct(BinaryForm x, int32_t steps) { return TimesPreciseStepPower(x, steps); }

uint32_t FloatDollarFastTableSize() { return sizeof kNearThresholds + sizeof kCoarseSignificands; }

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

  // The common case, one REAL8 with a built table, in integers alone when
  // the x87 state afterwards is the same (see PlanInIntegers).
  // One operand through the descriptor too, when its field loads it
  // (operation 0): the slot is emptied as float$ empties it.
  const bool table_ready = ReadyWord() != 0;
  const bool one_real8 = OperandSlots[0] == 0;
  const bool one_operand =
      one_real8 || (OperandSlots[1] == 0 && (static_cast<uint32_t>(source) & 7) == operand::kLoad);
  IntegerPlan plan = {};
  ValueBits bits;
  if (one_real8) {
    bits = BitsOfReal8(reinterpret_cast<const REAL8*>(source));
  } else if (one_operand) {
    bits = BitsOfOperand(static_cast<uint32_t>(source), OperandSlots[0]);
  }
  const bool in_integers = one_operand && table_ready && PlanInIntegers(bits, digits, &plan);

  NumberField number;
  if (in_integers) [[likely]] {
    // Steps 6 to 12 without the x87 unit.
    OperandSlots[0] = 0;
    number = LayOutNumber<true>(out, digits, bits, plan);
  } else {
    // Step 2: a table to be built starts from clear exception flags.
    if (!table_ready) ClearExceptionFlags();

    // Steps 3 and 4: working control word; the caller's ST(0) freed.
    EnterWorkingState();

    // Step 5: the power table, on first use and after its ready word is cleared.
    if (!table_ready) {
      BorrowRegisters(2);
      BuildPowerTable();
    }

    // Step 6: x, one REAL8 by address or the operand chain.
    if (one_real8) {
      PushReal8(reinterpret_cast<const REAL8*>(source));
    } else {
      bits = LoadOperandChain(static_cast<uint32_t>(source));
    }

    // Steps 7 to 12: the number, all but its digits.
    number = LayOutNumber<false>(out, digits, bits, plan);
  }
  out = EndOfNumber<AppendOverflowNumber>(number, overflow_prefix_end);

  // Step 13: terminator and suffix, then the caller's registers and control
  // word come back.
  FinishText(out, suffix);
  if (!in_integers) LeaveWorkingState();

  // Step 11's digits come last: they go only into the field that ends at
  // `last` and need no x87 register, so nothing else has to wait for them.
  if (number.last != nullptr) WriteDigits(RoundedMagnitude, number.last, number.point);
  return ResultBuffer;
}

}  // namespace fpbench
