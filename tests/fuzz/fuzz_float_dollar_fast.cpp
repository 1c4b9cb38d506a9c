// Fuzz target: float$fast against float$, call for call, from the same
// starting state: any format text, any operand bit patterns, chains of one
// to five operands with any descriptor, and a caller's unit with any
// precision and rounding, exception flags and condition codes set, and 0 to
// 8 registers in use holding any bit patterns.
//
// Input, read from the front (fuzz_support.h's ByteReader; missing bytes
// read as zero):
//   1 byte   mode: bits 0-2 the operand count modulo 6 (0: one REAL8 by
//            address, OperandSlots empty); bit 3 clear the table-ready word
//            first; bit 4 integer operands sign-extended into their slot
//            (else zero-extended); bit 5 unused (the descriptor is always
//            taken as given); bit 6 no format text; bit 7 a caller word
//            that unmasks invalid operation, zero divide and overflow (the
//            bits that fuzz_float_dollar shares mean the same, so its seeds
//            serve here too)
//   4 bytes  the OperandDescriptor, as given
//   5 x 10   operand bits: REAL4, REAL8, REAL10 or a 32-bit integer, as the
//            descriptor types them, from the first bytes of each ten
//   3 + 80   a unit setup (control word, status bits, registers in use, the
//            eight registers' bits)
//   rest     the format text, up to its first zero byte
//
// Property: the two texts, the slots afterwards and the x87 state
// afterwards (control word, status word but its condition codes, every
// register's tag and the bits of those in use) are the same.
#include <cstdint>
#include <cstring>
#include <string>

#include "floatdollar/float_dollar.h"
#include "floatdollar/float_dollar_fast.h"
#include "platform/result_buffer.h"
#include "tests/fuzz/float_dollar_input.h"
#include "tests/fuzz/fuzz_support.h"

using namespace fpbench;
using namespace fpbench::fuzz::float_dollar_input;

namespace {

struct Outcome {
  std::string text;
  uintptr_t slots[kOperandSlotCount];
  X87State after;
};

Outcome Run(char* (*convert)(const char*, uintptr_t), const char* format, uintptr_t source,
            const uintptr_t (&slots)[kOperandSlotCount], bool clear_ready_word, const fuzz::UnitSetup& setup) {
  std::memcpy(OperandSlots, slots, sizeof OperandSlots);
  if (clear_ready_word) ClearPowerTableReadyWord();
  fuzz::FillGuard(ResultBuffer, kResultBufferSize);
  fuzz::ArrangeUnit(setup, setup.occupied);
  convert(format, source);
  Outcome out;
  out.after = fuzz::Snapshot();
  X87Reset();
  out.text = fuzz::CheckedText(ResultBuffer, kResultBufferSize, kResultBufferSize - 1, "float$ contract");
  std::memcpy(out.slots, OperandSlots, sizeof OperandSlots);
  std::memset(OperandSlots, 0, sizeof OperandSlots);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ByteReader in(data, size);
  const uint8_t mode = in.U8();
  const int count = (mode & 7) % (kMaxOperands + 1);
  const uint32_t descriptor = in.U32();
  uint8_t bits[kMaxOperands][10];
  for (auto& operand_bits : bits)
    for (uint8_t& byte : operand_bits) byte = in.U8();
  fuzz::UnitSetup setup = fuzz::ReadUnitSetup(in);
  // ArrangeUnit loads the status bits after the control word: with
  // exceptions unmasked a set flag would be pending, so that caller has none.
  if (mode & kModeUnmasking) {
    setup.control_word = static_cast<uint16_t>((setup.control_word & ~kX87ExceptionMasks) | 0x0072);
    setup.status_bits &= static_cast<uint16_t>(~kX87ExceptionFlagsMask & ~kX87StackFaultFlag);
  }
  std::string format_text = in.Rest();
  format_text.resize(std::strlen(format_text.c_str()));
  const char* format = (mode & kModeNoFormat) ? nullptr : format_text.c_str();

  const uintptr_t source = PlaceOperands(count, descriptor, (mode & kModeSignExtendIntegers) != 0, bits);
  uintptr_t slots[kOperandSlotCount];
  std::memcpy(slots, OperandSlots, sizeof slots);
  // Both meet the table in the same state: built, or to be built.
  const bool clear = (mode & kModeClearReadyWord) != 0 || PowerTableReadyWord() == 0;

  fuzz::Context() = fuzz::Format("mode %02X, descriptor %08X, control word %04X, status %04X, %d registers",
                                 mode, descriptor, setup.control_word, setup.status_bits, setup.occupied) +
                    (format ? ", format \"" + fuzz::Printable(format_text) + "\"" : std::string(", no format"));
  const Outcome reference = Run(FloatDollar, format, source, slots, clear, setup);
  const Outcome fast = Run(FloatDollarFast, format, source, slots, clear, setup);
  fuzz::Context() += "\n  float$     \"" + fuzz::Printable(reference.text) + "\"\n  float$fast \"" +
                     fuzz::Printable(fast.text) + "\"";
  FPBENCH_FUZZ_CHECK(fast.text == reference.text, "the same text");
  FPBENCH_FUZZ_CHECK(std::memcmp(fast.slots, reference.slots, sizeof fast.slots) == 0, "the same slots");
  FPBENCH_FUZZ_CHECK(fast.after.control_word == reference.after.control_word, "the same control word");
  FPBENCH_FUZZ_CHECK((fast.after.status_word & ~kConditionCodes) == (reference.after.status_word & ~kConditionCodes),
             "the same status word but the condition codes: %04X against %04X", fast.after.status_word,
             reference.after.status_word);
  for (int st = 0; st < 8; ++st) FPBENCH_FUZZ_CHECK(fuzz::SameRegister(fast.after, reference.after, st), "ST(%d)", st);
  return 0;
}
