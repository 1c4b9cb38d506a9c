// Phase 3, float$'s self-tests: a fixed series of float$ calls that shows
// what the converter accepts. Nothing is compared here; the reader judges
// the printed texts.
#include <cstdint>

#include "floatdollar/float_dollar.h"
#include "harness/console.h"
#include "harness/measurement.h"
#include "harness/phases.h"
#include "harness/test_values.h"

namespace fpbench {

namespace {

using namespace operand;

// The load operation is coded as zero, so this descriptor carries only the operand type. Its
// higher fields are zero too, and they stay unread as long as OperandSlots[1] is empty.
constexpr uint32_t kOneReal8 = kLoad | kReal8;
constexpr uint32_t kOneReal10 = kLoad | kReal10;

// Descriptor fields, first operand lowest: field(k, bits) = bits << 6k.
constexpr uint32_t Field(int k, uint32_t bits) { return bits << (kFieldBits * k); }

// 1234.5 is exact in a REAL4, so the narrow type adds no error of its own to the chains.
const REAL4 kA = 1234.5f;
// The exponent word 0x4005 lies 6 above the bias 0x3FFF, and the significand is about 1.92890625,
// which gives 1.92890625 * 64 = 123.45.
const REAL10 kB = {0xF6E6666666666666ull, 0x4005};  // nearest REAL10 to 123.45
const REAL8 kC = 113.4567;
const int32_t kCInteger = 113;
const REAL8 kFirstValue = 1.23456789012345678;
// A REAL10, because the precision codes run up to J, 19 digits, while a REAL8 holds only about 17
// significant ones.
const REAL10 kPrecisionValue = {0x9E06521462CFDB8Dull, 0x3FFF};  // nearest REAL10 to 1.234567890123456789

struct ExpressionLine {
  uint32_t descriptor;
  // Must agree with the type in field 2 of the descriptor: true puts the number itself in the
  // slot, false puts an address there. With a REAL type and true, the converter would read memory
  // at address 113.
  bool integer_c;
  // The doubled backslash reaches FloatDollar as a backslash and a letter, not as a control
  // character.
  const char* format;
};

// a / b + c, a * b * 113, a / b / 113, a + b + 113.
constexpr ExpressionLine kExpressionLines[] = {
    {Field(0, kLoad | kReal4) | Field(1, kDivide | kReal10) | Field(2, kAdd | kReal8), false,
     "\\na=1234.5, b=123.45, c=113.4567:\\na/b+c=%f"},
    {Field(0, kLoad | kReal4) | Field(1, kMultiply | kReal10) | Field(2, kMultiply | kInteger), true,
     "\\na=1234.5, b=123.45, c=113 (1.722e8):\\na*b*c=%f"},
    {Field(0, kLoad | kReal4) | Field(1, kDivide | kReal10) | Field(2, kDivide | kInteger), true,
     "\\na=1234.5, b=123.45, c=113:\\na/b/c=%f"},
    {Field(0, kLoad | kReal4) | Field(1, kAdd | kReal10) | Field(2, kAdd | kInteger), true,
     "\\na=1234.5, b=123.45, c=113:\\na+b+c=%f"},
};
// Pins the bit layout. For a/b+c, the fields 0x08, 0x1C and 0x11 shifted by 0, 6 and 12 bits add
// up to 0x8 + 0x700 + 0x11000 = 0x11708.
static_assert(kExpressionLines[0].descriptor == 0x11708 && kExpressionLines[1].descriptor == 0x36C8 &&
              kExpressionLines[2].descriptor == 0x4708 && kExpressionLines[3].descriptor == 0x1648);

// kPrecisionLines picks these by index, so a reordering here would put values under the wrong
// labels.
const REAL8 kLineValues[] = {1.23456789012345678e-3, 1.23456789012345678e-2, 0.123456789012345678,
                             1.23456789012345678,    12.3456789012345678,    12345.6789012345678,
                             1234567890.12345678,    1234567890123.45678};

struct PrecisionLine {
  const char* format;
  // Untyped, so only the descriptor tells how many bytes are read: kOneReal10 on a REAL8 would
  // read two bytes past it.
  const void* operand;
  uint32_t descriptor;
};

const PrecisionLine kPrecisionLines[] = {
    {"\\n0.0012345:\\t%f", &kLineValues[0], kOneReal8},
    {"\\n0.012345:\\t%f", &kLineValues[1], kOneReal8},
    {"\\n0.12345:\\t%f", &kLineValues[2], kOneReal8},
    {"\\n1.2345:      \\t%f", &kLineValues[3], kOneReal8},
    {"\\n1.2345 p1: \\t%1f", &kPrecisionValue, kOneReal10},
    {"\\n1.2345 p2: \\t%2f", &kPrecisionValue, kOneReal10},
    {"\\n1.2345 p3: \\t%3f", &kPrecisionValue, kOneReal10},
    {"\\n1.2345 p4: \\t%4f", &kPrecisionValue, kOneReal10},
    {"\\n1.2345 p5: \\t%5f", &kPrecisionValue, kOneReal10},
    {"\\n1.2345 p6: \\t%6f", &kPrecisionValue, kOneReal10},
    {"\\n1.2345 p7: \\t%7f", &kPrecisionValue, kOneReal10},
    {"\\n1.2345 p8: \\t%8f", &kPrecisionValue, kOneReal10},
    {"\\n1.2345 p9: \\t%9f", &kPrecisionValue, kOneReal10},
    {"\\n1.2345 pA: \\t%Af", &kPrecisionValue, kOneReal10},
    {"\\n1.2345 pB: \\t%Bf", &kPrecisionValue, kOneReal10},
    {"\\n1.2345 pC: \\t%Cf", &kPrecisionValue, kOneReal10},
    {"\\n1.2345 pD: \\t%Df", &kPrecisionValue, kOneReal10},
    {"\\n1.2345 pE: \\t%Ef", &kPrecisionValue, kOneReal10},
    {"\\n1.2345 pF: \\t%Ff", &kPrecisionValue, kOneReal10},
    {"\\n1.2345 pG: \\t%Gf\\t(not officially supported)", &kPrecisionValue, kOneReal10},
    {"\\n1.2345 pH: \\t%Hf\\t(not officially supported)", &kPrecisionValue, kOneReal10},
    {"\\n1.2345 pI: \\t%If\\t(not officially supported)", &kPrecisionValue, kOneReal10},
    {"\\n1.2345 pJ: \\t%Jf\\t(not officially supported)", &kPrecisionValue, kOneReal10},
    {"\\n12.345:  \\t%f", &kLineValues[4], kOneReal8},
    {"\\n12345.678:\\t%f", &kLineValues[5], kOneReal8},
    {"\\n1.2345e+9:\\t%f", &kLineValues[6], kOneReal8},
    {"\\n1.2345e+12:\\t%f", &kLineValues[7], kOneReal8},
    {"\\n1.2345e+123:\\t%f", &kTestValueGroups[3].real10, kOneReal10},
    {"\\n-1.2345e-123:\\t%f\\n", &kTestValueGroups[4].real10, kOneReal10},
};

}  // namespace

void RunFloatDollarSelfTests() {
  // The tests run with all eight x87 registers in use, as float$ allows, and
  // the first call builds float$'s table afresh.
  FillFpuStack(ClearPowerTableReadyWord);

  // A bare REAL8 by address, no format text.
  PrintText("\r\nTEST invoke: ");
  PrintText(FloatDollar(nullptr, reinterpret_cast<uintptr_t>(&kFirstValue)));

  // Operand chains of mixed types, combined left to right.
  for (const ExpressionLine& line : kExpressionLines) {
    OperandSlots[0] = reinterpret_cast<uintptr_t>(&kA);
    // Slots 1 and 2 are filled anew for each line, since combining the operands sets them back to
    // zero.
    OperandSlots[1] = reinterpret_cast<uintptr_t>(&kB);
    // An integer operand after the first must not be zero, because a zero slot ends the chain. The
    // cast through uint32_t keeps the upper half of a 64-bit slot clear.
    OperandSlots[2] = line.integer_c ? static_cast<uintptr_t>(static_cast<uint32_t>(kCInteger))
                                     : reinterpret_cast<uintptr_t>(&kC);
    // For the first line, 1234.5 / 123.45 gives 10, and adding 113.4567 gives 123.4567.
    PrintText(FloatDollar(line.format, line.descriptor));
  }

  // Every precision code on one operand.
  char digits[12];
  IntToDecimal(kFloatDollarDefaultDigits, digits);
  PrintText("\r\nTest variable precision (default: ");
  PrintText(digits);
  PrintText(" digits)");
  for (const PrecisionLine& line : kPrecisionLines) {
    // One slot is enough, because the chains above left slot 1 empty. A leftover there would be
    // read under field 1, which is zero here: load an integer, replacing the value under test.
    OperandSlots[0] = reinterpret_cast<uintptr_t>(line.operand);
    PrintText(FloatDollar(line.format, line.descriptor));
  }
}

}  // namespace fpbench
