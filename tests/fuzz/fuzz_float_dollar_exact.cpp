// Fuzz target: float$exact against exact arithmetic (GMP), beside float$,
// from the same starting state: any format text, any operand bit patterns,
// chains of one to five operands with any descriptor, and a caller's unit
// with any precision and rounding, exception flags and condition codes set,
// and 0 to 8 registers in use holding any bit patterns.
//
// Input: fuzz_float_dollar_fast's (float_dollar_input.h, fuzz_support.h's
// unit setup, then the format text), so that its seeds serve here too.
//
// Properties:
//  - the text lies within ResultBuffer, zero-terminated;
//  - its number is the correctly rounded decimal of the value the call
//    converts (the REAL8, or the chain's REAL10 as float$ evaluates it):
//    D significant digits, ties to even, a carry into the next decade with
//    D digits, in float$'s layout for that exponent; «0», «inf», «-inf»,
//    «nan» (for every encoding the unit does not take as a number too);
//  - the text around the number is float$'s, and so are the slots;
//  - the caller's unit comes back exactly as it was: control word, status
//    word (flags, condition codes and top), tags and every register.
#include <cstdint>
#include <cstring>
#include <string>

#include "floatdollar/float_dollar.h"
#include "floatdollar/float_dollar_exact.h"
#include "platform/result_buffer.h"
#include "tests/exact_expectation.h"
#include "tests/fuzz/exact_number.h"
#include "tests/fuzz/float_dollar_input.h"
#include "tests/fuzz/fuzz_support.h"

using namespace fpbench;
namespace input = fpbench::fuzz::float_dollar_input;

namespace {

struct Outcome {
  std::string text;
  uintptr_t slots[kOperandSlotCount];
  X87State before;
  X87State after;
};

Outcome Run(char* (*convert)(const char*, uintptr_t), const char* format, uintptr_t source,
            const uintptr_t (&slots)[kOperandSlotCount], const fuzz::UnitSetup& setup) {
  std::memcpy(OperandSlots, slots, sizeof OperandSlots);
  fuzz::FillGuard(ResultBuffer, kResultBufferSize);
  fuzz::ArrangeUnit(setup, setup.occupied);
  Outcome out;
  out.before = fuzz::Snapshot();
  convert(format, source);
  out.after = fuzz::Snapshot();
  X87Reset();
  out.text = fuzz::CheckedText(ResultBuffer, kResultBufferSize, kResultBufferSize - 1, "float$ contract");
  std::memcpy(out.slots, OperandSlots, sizeof OperandSlots);
  std::memset(OperandSlots, 0, sizeof OperandSlots);
  return out;
}

// The correctly rounded text of a REAL10 with D digits, from GMP.
std::string ExactText(const REAL10& value, int digits) {
  const bool negative = (value.sign_exponent >> 15) != 0;
  switch (fuzz::ClassifyReal10(value)) {
    case fuzz::Real10Class::kZero: return "0";
    case fuzz::Real10Class::kInfinity: return negative ? "-inf" : "inf";
    case fuzz::Real10Class::kNan:
    case fuzz::Real10Class::kUnsupported: return "nan";
    case fuzz::Real10Class::kFinite: break;
  }
  const fuzz::ExactNumber x = abs(fuzz::FromReal10(value));
  int32_t exponent = fuzz::FloorLog10(x);
  uint64_t n = fuzz::RoundToNearestEvenInteger(x * fuzz::PowerOfTen(digits - 1 - exponent));
  const std::string ten_to_d = "1" + std::string(static_cast<size_t>(digits), '0');
  if (std::to_string(n) == ten_to_d) {  // the next decade
    n /= 10;
    ++exponent;
  }
  return exact_expectation::LaidOut(negative, std::to_string(n), exponent);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool checker_works = fuzz::SelfTestExactNumber();
  if (!checker_works) std::abort();
  fuzz::ByteReader in(data, size);
  const uint8_t mode = in.U8();
  const int count = (mode & 7) % (input::kMaxOperands + 1);
  const uint32_t descriptor = in.U32();
  uint8_t bits[input::kMaxOperands][10];
  for (auto& operand_bits : bits)
    for (uint8_t& byte : operand_bits) byte = in.U8();
  fuzz::UnitSetup setup = fuzz::ReadUnitSetup(in);
  // A caller word that unmasks exceptions has no flag pending.
  if (mode & input::kModeUnmasking) {
    setup.control_word = static_cast<uint16_t>((setup.control_word & ~kX87ExceptionMasks) | 0x0072);
    setup.status_bits &= static_cast<uint16_t>(~kX87ExceptionFlagsMask & ~kX87StackFaultFlag);
  }
  std::string format_text = in.Rest();
  format_text.resize(std::strlen(format_text.c_str()));
  const char* format = (mode & input::kModeNoFormat) ? nullptr : format_text.c_str();

  const uintptr_t source =
      input::PlaceOperands(count, descriptor, (mode & input::kModeSignExtendIntegers) != 0, bits);
  uintptr_t slots[kOperandSlotCount];
  std::memcpy(slots, OperandSlots, sizeof slots);
  if (mode & input::kModeClearReadyWord) ClearPowerTableReadyWord();

  fuzz::Context() = fuzz::Format("mode %02X, descriptor %08X, control word %04X, status %04X, %d registers",
                                 mode, descriptor, setup.control_word, setup.status_bits, setup.occupied) +
                    (format ? ", format \"" + fuzz::Printable(format_text) + "\"" : std::string(", no format"));
  const Outcome reference = Run(FloatDollar, format, source, slots, setup);
  const Outcome exact = Run(FloatDollarExact, format, source, slots, setup);
  const int digits = exact_expectation::DigitsOfFormat(format);
  const std::string number = ExactText(exact_expectation::ValueOfCall(source, slots), digits);
  fuzz::Context() += "\n  exact      \"" + number + "\"\n  float$exact \"" + fuzz::Printable(exact.text) +
                     "\"\n  float$      \"" + fuzz::Printable(reference.text) + "\"";
  const std::string around = exact_expectation::AroundNumber(exact.text, reference.text, number,
                                                                  exact_expectation::SuffixOf(format));
  FPBENCH_FUZZ_CHECK(around.empty(), "the exact number within float$'s text (%s)", around.c_str());
  FPBENCH_FUZZ_CHECK(std::memcmp(exact.slots, reference.slots, sizeof exact.slots) == 0, "float$'s slots");
  FPBENCH_FUZZ_CHECK(fuzz::SameArchitecturalState(exact.before, exact.after),
                     "the caller's unit as it was: %s against %s", fuzz::DescribeUnit(exact.after).c_str(),
                     fuzz::DescribeUnit(exact.before).c_str());
  return 0;
}
