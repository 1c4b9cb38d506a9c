// Fuzz target: float$ with any format text, any operand bit patterns, chains
// of one to five operands with any descriptor, and the register stack empty,
// full and partly used.
//
// Input, read from the front (fuzz_support.h's ByteReader; missing bytes
// read as zero):
//   1 byte   mode: bits 0-2 the operand count modulo 6 (0: one REAL8 by
//            address, OperandSlots empty); bit 3 clear the table-ready word
//            first; bit 4 integer operands sign-extended into their slot
//            (else zero-extended); bit 5 keep the descriptor as given (else
//            its operations are brought into the contract: load first, then
//            add, subtract, multiply or divide); bit 6 no format text
//   4 bytes  the OperandDescriptor
//   5 x 10   operand bits: REAL4, REAL8, REAL10 or a 32-bit integer, as the
//            descriptor types them, from the first bytes of each ten
//   3 + 80   a unit setup (control word, status bits, registers in use, the
//            eight registers' bits)
//   rest     the format text, up to its first zero byte
//
// Properties:
// - float$ returns ResultBuffer, the text ends inside it and nothing behind
//   the terminator is written; OperandSlots are empty afterwards; the power
//   table is the same after every call, rebuilt or not;
// - the registers: all eight and the control word come back, those in use
//   with their bits and the empty ones empty, and no stack fault is raised;
// - the text is the format's prefix (escapes "\n" and "\t" turned into CR
//   LF and TAB), the number, and the suffix behind the skipped conversion
//   character, cut at 319 characters: the number being the text of the same
//   operands with the format "%<code>f" of the same digit count;
// - for descriptors within the contract, the number has D or D + 1
//   significant digits (7 or the precision code's), the layouts' shape, and
//   is exactly the text of the routine's rounding of the value that the
//   operands give on the x87 unit (ModelTexts below): the value times the
//   power-table entry as stored, plus one half, each rounded down to 64
//   bits, then the floor, laid out for the decimal exponent; values beyond
//   the table's reach reduced by steps of 10^22 first. Only next to a power
//   of ten, where fyl2x decides the exponent estimate, either neighbouring
//   estimate's text is accepted. Zero gives "0", and NaNs and infinities
//   fixed texts.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "floatdollar/float_dollar.h"
#include "platform/result_buffer.h"
#include "tests/fuzz/exact_number.h"
#include "tests/fuzz/fuzz_support.h"

using namespace fpbench;

namespace {

using fuzz::ExactNumber;
using fuzz::Format;
using fuzz::Real10Class;

constexpr int kMaxOperands = 5;
constexpr int kFieldBits = operand::kFieldBits;
constexpr uint32_t kFieldMask = (1u << kFieldBits) - 1;
constexpr uint32_t kOperationMask = 7;
// The longest text ResultBuffer holds: the last byte is the terminator's.
constexpr size_t kMaxLength = kResultBufferSize - 1;
// PowerTable entry i holds 10^(155 - i).
constexpr int kIndexOfOne = 155;

// Mode bits of the input.
constexpr uint8_t kModeClearReadyWord = 0x08;
constexpr uint8_t kModeSignExtendIntegers = 0x10;
constexpr uint8_t kModeRawDescriptor = 0x20;
constexpr uint8_t kModeNoFormat = 0x40;

// --- The operands -------------------------------------------------------------

enum OperandType : uint32_t { kInteger = 0, kReal4 = 1, kReal8 = 2, kReal10 = 3 };
constexpr size_t kOperandBytes[4] = {4, 4, 8, 10};

struct Operands {
  int count = 0;  // 0: one REAL8 by address
  uint32_t descriptor = 0;
  bool sign_extend_integers = false;
  uint8_t bits[kMaxOperands][10] = {};
};

uint32_t FieldOf(uint32_t descriptor, int k) { return (descriptor >> (kFieldBits * k)) & kFieldMask; }
OperandType TypeOf(uint32_t field) { return static_cast<OperandType>((field >> 3) & 3); }

int32_t IntegerOperand(const Operands& ops, int k) {
  int32_t value;
  std::memcpy(&value, ops.bits[k], sizeof value);
  return value != 0 ? value : 1;  // zero would end the list
}

// Puts the operands where float$ reads them: each REAL operand in a heap
// block of exactly its size (so the sanitizer sees a read beyond it), its
// address or the integer in its slot. Returns the `source` argument; the
// blocks are added to `blocks` for the caller to free.
uintptr_t PlaceOperands(const Operands& ops, std::vector<uint8_t*>& blocks) {
  if (ops.count == 0) {
    uint8_t* real8 = new uint8_t[8];
    std::memcpy(real8, ops.bits[0], 8);
    blocks.push_back(real8);
    return reinterpret_cast<uintptr_t>(real8);
  }
  for (int k = 0; k < ops.count; ++k) {
    const OperandType type = TypeOf(FieldOf(ops.descriptor, k));
    if (type == kInteger) {
      const int32_t value = IntegerOperand(ops, k);
      OperandSlots[k] = ops.sign_extend_integers ? static_cast<uintptr_t>(static_cast<intptr_t>(value))
                                                 : static_cast<uintptr_t>(static_cast<uint32_t>(value));
    } else {
      uint8_t* block = new uint8_t[kOperandBytes[type]];
      std::memcpy(block, ops.bits[k], kOperandBytes[type]);
      blocks.push_back(block);
      OperandSlots[k] = reinterpret_cast<uintptr_t>(block);
    }
  }
  return ops.descriptor;
}

bool WithinContract(const Operands& ops) {
  if (ops.count == 0) return true;
  if ((FieldOf(ops.descriptor, 0) & kOperationMask) != operand::kLoad) return false;
  for (int k = 1; k < ops.count; ++k) {
    const uint32_t operation = FieldOf(ops.descriptor, k) & kOperationMask;
    if (operation < operand::kAdd || operation > operand::kDivide) return false;
  }
  return true;
}

// --- The value the operands give on the x87 unit ---------------------------------
//
// Each step goes through memory as a REAL10, which is exact, so the
// rounding of each operation is the unit's own under the working control
// word. Every block pushes and pops what it uses.

// The operand as the unit loads it (a REAL4 or REAL8 widened, an SNaN
// quieted), negated when its field says so.
REAL10 LoadedOperand(const Operands& ops, int k) {
  const uint32_t field = FieldOf(ops.descriptor, k);
  REAL10 loaded;
  switch (TypeOf(field)) {
    case kInteger: {
      const int32_t value = IntegerOperand(ops, k);
      asm volatile("fildl %1\n\tfstpt %0" : "=m"(loaded) : "m"(value));  // Stack effect: none
      break;
    }
    case kReal4:
      asm volatile("flds %1\n\tfstpt %0" : "=m"(loaded) : "m"(*reinterpret_cast<const float*>(ops.bits[k])));
      break;
    case kReal8:
      asm volatile("fldl %1\n\tfstpt %0" : "=m"(loaded) : "m"(*reinterpret_cast<const double*>(ops.bits[k])));
      break;
    case kReal10:
      std::memcpy(&loaded, ops.bits[k], sizeof loaded);
      break;
  }
  if (field & operand::kNegate) asm volatile("fldt %0\n\tfchs\n\tfstpt %0" : "+m"(loaded));  // Stack effect: none
  return loaded;
}

// accumulator = accumulator (op) operand. The forms with ST(0) as the
// destination read the same in every assembler: ST(0) = ST(0) op ST(1).
// Stack effect: none (pushes 2, pops 2).
void Combine(REAL10* accumulator, const REAL10& operand_value, uint32_t operation) {
  switch (operation) {
    case operand::kAdd:
      asm volatile("fldt %1\n\tfldt %0\n\tfadd %%st(1), %%st\n\tfstpt %0\n\tfstp %%st(0)"
                   : "+m"(*accumulator) : "m"(operand_value));
      break;
    case operand::kSubtract:
      asm volatile("fldt %1\n\tfldt %0\n\tfsub %%st(1), %%st\n\tfstpt %0\n\tfstp %%st(0)"
                   : "+m"(*accumulator) : "m"(operand_value));
      break;
    case operand::kMultiply:
      asm volatile("fldt %1\n\tfldt %0\n\tfmul %%st(1), %%st\n\tfstpt %0\n\tfstp %%st(0)"
                   : "+m"(*accumulator) : "m"(operand_value));
      break;
    case operand::kDivide:
      asm volatile("fldt %1\n\tfldt %0\n\tfdiv %%st(1), %%st\n\tfstpt %0\n\tfstp %%st(0)"
                   : "+m"(*accumulator) : "m"(operand_value));
      break;
  }
}

// The working control word: 64-bit precision and rounding toward minus
// infinity with the caller's exception masks. float$ sets the rounding field
// outright (0x0C00 cleared, then 0x0700), so a caller's round-up or
// toward-zero word also rounds down.
uint16_t WorkingControlWord(uint16_t caller) { return static_cast<uint16_t>((caller & ~0x0C00) | 0x0700); }

// The chain of a descriptor within the contract, left to right.
REAL10 EvaluateChain(const Operands& ops, uint16_t caller_control_word) {
  X87Reset();
  X87LoadControlWord(WorkingControlWord(caller_control_word));
  REAL10 accumulator = LoadedOperand(ops, 0);
  for (int k = 1; k < ops.count; ++k) {
    Combine(&accumulator, LoadedOperand(ops, k), FieldOf(ops.descriptor, k) & kOperationMask);
  }
  X87Reset();
  return accumulator;
}

// The REAL8 of the address path, as a REAL10 (exact).
REAL10 Real8AsReal10(const Operands& ops) {
  REAL10 widened;
  X87Reset();
  asm volatile("fldl %1\n\tfstpt %0" : "=m"(widened) : "m"(*reinterpret_cast<const double*>(ops.bits[0])));
  X87Reset();
  return widened;
}

bool SelfTestChain() {
  // 7 - 3 = 4 and 12 / 3 = 4 show the operand order of Combine.
  const REAL10 three = fuzz::Real10FromInt(3);
  REAL10 difference = fuzz::Real10FromInt(7);
  REAL10 quotient = fuzz::Real10FromInt(12);
  X87Reset();
  Combine(&difference, three, operand::kSubtract);
  Combine(&quotient, three, operand::kDivide);
  X87Reset();
  const REAL10 four = fuzz::Real10FromInt(4);
  return std::memcmp(&difference, &four, 10) == 0 && std::memcmp(&quotient, &four, 10) == 0;
}

// --- The format text ------------------------------------------------------------

struct FormatModel {
  std::string prefix;
  int digits = 7;
  std::string suffix;
};

// Copies text from pos with "\n" as CR LF and "\t" as TAB, up to the end or
// (in a prefix) the first "%"; a backslash before anything else stays.
std::string Unescape(const std::string& text, size_t& pos, bool stop_at_percent) {
  std::string out;
  while (pos < text.size()) {
    const char c = text[pos];
    if (stop_at_percent && c == '%') break;
    ++pos;
    if (c == '\\' && pos < text.size() && text[pos] == 'n') {
      out += "\r\n";
      ++pos;
    } else if (c == '\\' && pos < text.size() && text[pos] == 't') {
      out += '\t';
      ++pos;
    } else {
      out += c;
    }
  }
  return out;
}

FormatModel ModelFormat(const std::string* format) {
  FormatModel model;
  if (format == nullptr) return model;
  const std::string& text = *format;
  size_t pos = 0;
  model.prefix = Unescape(text, pos, true);
  if (pos == text.size()) return model;  // no "%": the number ends the text
  ++pos;
  // Precision codes "1".."9" (1 to 9 digits) and ":".."J" (3 to 19).
  if (pos < text.size() && text[pos] >= '1' && text[pos] <= 'J') {
    model.digits = text[pos] <= '9' ? text[pos] - '0' : text[pos] - 55;
    ++pos;
  }
  if (pos == text.size()) return model;  // ends before the conversion character
  ++pos;                                 // the conversion character, unread
  model.suffix = Unescape(text, pos, false);
  return model;
}

std::string NumberOnlyFormat(int digits) {
  const char code = static_cast<char>(digits <= 9 ? '0' + digits : 'A' + digits - 10);
  return std::string("%") + code + "f";
}

// --- Calls and their checks -----------------------------------------------------

std::vector<double> g_power_table;  // the table as the first call built it

struct Call {
  std::string text;
  X87State before;
  X87State after;
};

Call Convert(const Operands& ops, const std::string* format, const fuzz::UnitSetup& setup, int occupied) {
  char* format_copy = nullptr;
  if (format != nullptr) {
    format_copy = new char[format->size() + 1];  // exactly the text and its terminator
    std::memcpy(format_copy, format->c_str(), format->size() + 1);
  }
  for (int k = 0; k < kOperandSlotCount; ++k) FPBENCH_FUZZ_CHECK(OperandSlots[k] == 0, "slot %d empty before the call", k);
  std::vector<uint8_t*> blocks;
  const uintptr_t source = PlaceOperands(ops, blocks);
  fuzz::FillGuard(ResultBuffer, kResultBufferSize);

  fuzz::ArrangeUnit(setup, occupied);
  Call call;
  call.before = fuzz::Snapshot();
  const char* returned = FloatDollar(format_copy, source);
  call.after = fuzz::Snapshot();
  X87Reset();

  FPBENCH_FUZZ_CHECK(returned == ResultBuffer, "returns ResultBuffer");
  call.text = fuzz::CheckedText(ResultBuffer, kResultBufferSize, kMaxLength, "float$");
  for (int k = 0; k < kOperandSlotCount; ++k) {
    FPBENCH_FUZZ_CHECK(OperandSlots[k] == 0, "slot %d cleared by the call", k);
  }
  FPBENCH_FUZZ_CHECK(std::memcmp(PowerTable, g_power_table.data(), sizeof PowerTable) == 0, "the power table as built");
  for (uint8_t* block : blocks) delete[] block;
  delete[] format_copy;
  return call;
}

void CheckRegisterPromise(const Call& call, int occupied) {
  const X87State& before = call.before;
  const X87State& after = call.after;
  const std::string states =
      "\nbefore " + fuzz::DescribeUnit(before) + "\nafter  " + fuzz::DescribeUnit(after);
  FPBENCH_FUZZ_CHECK(after.control_word == before.control_word, "control word back%s", states.c_str());
  FPBENCH_FUZZ_CHECK(X87StackTop(after.status_word) == X87StackTop(before.status_word), "stack depth back%s", states.c_str());
  // The registers in use come back, the empty ones stay empty, and no
  // stack fault is raised for them.
  for (int st = 0; st < 8; ++st) {
    if (st < occupied) {
      FPBENCH_FUZZ_CHECK(fuzz::SameRegister(before, after, st), "ST(%d) back%s", st, states.c_str());
    } else {
      FPBENCH_FUZZ_CHECK(fuzz::IsEmpty(after, st), "ST(%d) stays empty%s", st, states.c_str());
    }
  }
  FPBENCH_FUZZ_CHECK((after.status_word & ~before.status_word & kX87StackFaultFlag) == 0, "no stack fault%s",
             states.c_str());
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// --- The routine's rounding, exactly ------------------------------------------
//
// Every value on the unit is a binary fraction, and under the working control
// word every operation rounds down to 64 bits; with exact numbers the model
// reproduces each rounding:
//   y = rd64(|x| * entry[156 + E - D]); y = rd64(y + 1/2)
//   carry: y >= entry[155 - D]; N = floor(y)
// (for 17 to 19 digits a y below entry[156 - D] = 10^(D-1) is raised to it).
// E is the one quantity the model cannot compute: fyl2x gives it, and it is
// floor(log10|x|) but for the exact powers of ten from 10 up (one less) and
// next to a power of ten, where both neighbours are possible.

ExactNumber TableEntry(int index) {
  uint64_t bits;
  std::memcpy(&bits, &g_power_table[static_cast<size_t>(index)], sizeof bits);
  return fuzz::FromReal8Bits(bits);
}

ExactNumber RoundDown64(const ExactNumber& v) { return fuzz::RoundToBits(v, 64, fuzz::Rounding::kDown); }

std::vector<int32_t> ExponentEstimates(const ExactNumber& v) {
  const int32_t k = fuzz::FloorLog10(v);
  if (fuzz::CompareMagnitudes(v, fuzz::PowerOfTen(k)) == 0) return {k >= 1 ? k - 1 : k};
  if (fuzz::NextToPowerOfTen(v, k, false)) return {k, k - 1};
  if (fuzz::NextToPowerOfTen(v, k + 1, true)) return {k, k + 1};
  return {k};
}

std::string ExponentText(int32_t exponent) {
  const std::string magnitude = std::to_string(std::abs(exponent));
  return std::string("e") + (exponent < 0 ? "-" : "+") + (magnitude.size() < 2 ? "0" : "") + magnitude;
}

// The number text of N for D digits and the estimate E, as the layouts lay
// it out: plain for 0 < E < D, leading zeros for -3 <= E <= -1 (a carry
// there makes N = 10^D stand for 10^(E+1)), else one digit and the point.
std::string LayoutText(uint64_t n, int digits, int32_t exponent, bool carry) {
  const std::string s = std::to_string(n);
  if (exponent > 0 && exponent < digits) {
    const size_t cut = static_cast<size_t>(exponent) + 1 + (carry ? 1 : 0);
    return s.substr(0, cut) + "." + s.substr(cut);
  }
  if (exponent >= -3 && exponent <= -1) {
    if (carry && ++exponent == 0) return s.substr(0, 1) + "." + s.substr(1);
    return "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + s;
  }
  if (carry) ++exponent;
  return s.substr(0, 1) + "." + s.substr(1) + (exponent != 0 ? ExponentText(exponent) : "");
}

void AddScaledTexts(const ExactNumber& v, int digits, int32_t exponent, int32_t step_exponent,
                    std::vector<std::string>& texts);

// |x| beyond the table's reach: steps of the exact 10^22 (entry 133), each
// rounded down, until the exponent lies in 0 to 21; then the usual
// conversion of the reduced value with the steps added to its exponent.
void AddReducedTexts(const ExactNumber& v, int digits, int32_t exponent, std::vector<std::string>& texts) {
  constexpr int32_t kStepPower = 22;
  const int32_t steps = exponent >= 0 ? exponent / kStepPower : -((kStepPower - 1 - exponent) / kStepPower);
  const ExactNumber step = TableEntry(kIndexOfOne - kStepPower);
  ExactNumber reduced = v;
  for (int32_t i = 0; i < std::abs(steps); ++i) {
    if (steps > 0) {
      reduced = RoundDown64(reduced / step);
    } else {
      reduced = RoundDown64(reduced * step);
    }
  }
  for (const int32_t reduced_exponent : ExponentEstimates(reduced)) {
    AddScaledTexts(reduced, digits, reduced_exponent, steps * kStepPower, texts);
  }
}

void AddScaledTexts(const ExactNumber& v, int digits, int32_t exponent, int32_t step_exponent,
                    std::vector<std::string>& texts) {
  const int32_t index = kIndexOfOne + 1 + exponent - digits;
  if (index < 0 || index >= kPowerTableSize) {
    FPBENCH_FUZZ_CHECK(step_exponent == 0, "model: a reduced value lies within the table's reach");
    AddReducedTexts(v, digits, exponent, texts);
    return;
  }
  ExactNumber y = RoundDown64(v * TableEntry(index));
  y = RoundDown64(y + fuzz::Dyadic(1, -1));
  const bool carry = fuzz::CompareMagnitudes(y, TableEntry(kIndexOfOne - digits)) >= 0;
  if (digits >= 17 && fuzz::CompareMagnitudes(y, TableEntry(kIndexOfOne + 1 - digits)) < 0) {
    y = TableEntry(kIndexOfOne + 1 - digits);
  }
  const uint64_t n = fuzz::FloorToUint64(y);
  // An estimate that does not fit the value gives a field of the wrong
  // length; the routine never writes that for its own estimate.
  if (std::to_string(n).size() != static_cast<size_t>(digits + (carry ? 1 : 0))) return;
  texts.push_back(LayoutText(n, digits, exponent + step_exponent, carry));
}

// The texts (without the sign) that the routine can write for a finite
// non-zero value: one, or two next to a power of ten.
std::vector<std::string> ModelTexts(const ExactNumber& value, int digits) {
  const ExactNumber magnitude = abs(value);
  std::vector<std::string> texts;
  for (const int32_t exponent : ExponentEstimates(magnitude)) AddScaledTexts(magnitude, digits, exponent, 0, texts);
  return texts;
}

// The number text of a value within the contract: "0", "nan", "inf",
// "-inf", or a sign, digits with one point, and an exponent in the one-digit
// layout.
void CheckNumber(const REAL10& value, int digits, const std::string& text) {
  switch (fuzz::ClassifyReal10(value)) {
    case Real10Class::kZero:
      FPBENCH_FUZZ_CHECK(text == "0", "zero of either sign");
      return;
    case Real10Class::kNan:
    case Real10Class::kUnsupported:
      FPBENCH_FUZZ_CHECK(text == "nan", "NaNs and unsupported encodings");
      return;
    case Real10Class::kInfinity:
      FPBENCH_FUZZ_CHECK(text == ((value.sign_exponent & 0x8000) ? "-inf" : "inf"), "infinity");
      return;
    case Real10Class::kFinite:
      break;
  }
  const ExactNumber x = fuzz::FromReal10(value);
  const bool negative = sgn(x) < 0;
  FPBENCH_FUZZ_CHECK(negative == (text[0] == '-'), "a minus sign exactly for negative values");
  const std::string body = text.substr(negative ? 1 : 0);

  const size_t point = body.find('.');
  const size_t e = body.find('e');
  FPBENCH_FUZZ_CHECK(point != std::string::npos && point >= 1 && body.find('.', point + 1) == std::string::npos,
             "one point, with a digit before it");
  const std::string integer_part = body.substr(0, point);
  const std::string fraction = body.substr(point + 1, (e == std::string::npos ? body.size() : e) - point - 1);
  for (char c : integer_part + fraction) FPBENCH_FUZZ_CHECK(IsDigit(c), "digits only");
  int32_t exponent = 0;
  if (e != std::string::npos) {
    // «e+07», «e-123», «e-4951»: a sign, at least two digits, no other
    // leading zero, never zero; one digit before the point.
    FPBENCH_FUZZ_CHECK(integer_part.size() == 1 && integer_part[0] != '0', "one digit 1-9 before the point");
    const std::string exponent_text = body.substr(e + 1);
    FPBENCH_FUZZ_CHECK(exponent_text.size() >= 3 && (exponent_text[0] == '+' || exponent_text[0] == '-'),
               "exponent sign and digits");
    for (size_t i = 1; i < exponent_text.size(); ++i) {
      FPBENCH_FUZZ_CHECK(IsDigit(exponent_text[i]), "exponent digit");
      exponent = 10 * exponent + (exponent_text[i] - '0');
    }
    FPBENCH_FUZZ_CHECK(exponent != 0 && exponent_text.size() == 1 + std::max<size_t>(2, std::to_string(exponent).size()),
               "exponent with two digits at least and no other leading zero");
    if (exponent_text[0] == '-') exponent = -exponent;
  } else {
    FPBENCH_FUZZ_CHECK(integer_part == "0" || integer_part[0] != '0', "no leading zero but the one of 0.ddd");
  }
  std::string significant = integer_part + fraction;
  significant.erase(0, significant.find_first_not_of('0'));
  FPBENCH_FUZZ_CHECK(static_cast<int>(significant.size()) == digits || static_cast<int>(significant.size()) == digits + 1,
             "%d significant digits, or one more after a carry", digits);

  const std::vector<std::string> texts = ModelTexts(x, digits);
  std::string listed;
  for (const std::string& t : texts) listed += " \"" + t + "\"";
  FPBENCH_FUZZ_CHECK(std::find(texts.begin(), texts.end(), body) != texts.end(),
             "the routine's rounding of the value gives%s", texts.empty() ? " no text" : listed.c_str());
}

std::string OperandsText(const Operands& ops) {
  std::string text = Format("mode: %d operands, descriptor %08X%s", ops.count, ops.descriptor,
                            ops.count == 0 ? " (REAL8 by address)" : "");
  for (int k = 0; k < std::max(ops.count, 1); ++k) {
    text += Format("\n  operand %d:", k + 1);
    for (int i = 9; i >= 0; --i) text += Format("%02X", ops.bits[k][i]);
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (!fuzz::SelfTestExactNumber() || !SelfTestChain()) std::abort();
  // The reference copy of the power table: whatever builds it later must
  // build the same.
  const double one = 1.0;
  X87Reset();
  FloatDollar(nullptr, reinterpret_cast<uintptr_t>(&one));
  X87Reset();
  g_power_table.assign(PowerTable, PowerTable + kPowerTableSize);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // 1. Read the input.
  fuzz::ByteReader in(data, size);
  const uint8_t mode = in.U8();
  Operands ops;
  ops.count = (mode & 7) % (kMaxOperands + 1);
  ops.descriptor = in.U32();
  ops.sign_extend_integers = (mode & kModeSignExtendIntegers) != 0;
  for (int k = 0; k < kMaxOperands; ++k) {
    for (int i = 0; i < 10; ++i) ops.bits[k][i] = in.U8();
  }
  if (ops.count > 0 && (mode & kModeRawDescriptor) == 0) {
    // Load first, then one of add, subtract, multiply, divide.
    for (int k = 0; k < ops.count; ++k) {
      const uint32_t field = FieldOf(ops.descriptor, k);
      const uint32_t operation = k == 0 ? operand::kLoad : operand::kAdd + (field & kOperationMask) % 4;
      ops.descriptor = (ops.descriptor & ~(kOperationMask << (kFieldBits * k))) | operation << (kFieldBits * k);
    }
  }
  const fuzz::UnitSetup setup = fuzz::ReadUnitSetup(in);
  std::string format_text = in.Rest();
  format_text.resize(std::strlen(format_text.c_str()));  // up to the first zero byte
  const std::string* format = (mode & kModeNoFormat) ? nullptr : &format_text;
  const FormatModel model = ModelFormat(format);
  const std::string input =
      "float$, " + OperandsText(ops) + Format("\n  control word %04X, ", setup.control_word) +
      (format ? "format \"" + fuzz::Printable(*format) + "\"" : std::string("no format"));

  // 2. The number alone, with the same digit count and an empty stack.
  if (mode & kModeClearReadyWord) ClearPowerTableReadyWord();
  const std::string number_format = NumberOnlyFormat(model.digits);
  fuzz::Context() = input + "\n  number alone, format \"" + number_format + "\", empty stack";
  const Call alone = Convert(ops, &number_format, setup, 0);
  fuzz::Context() += "\n  text \"" + fuzz::Printable(alone.text) + "\"";
  CheckRegisterPromise(alone, 0);
  if (WithinContract(ops)) {
    const REAL10 value = ops.count == 0 ? Real8AsReal10(ops) : EvaluateChain(ops, setup.control_word);
    fuzz::Context() += "\n  value " + fuzz::Real10Hex(value);
    CheckNumber(value, model.digits, alone.text);
  }

  // 3. The input's format around it, with an empty stack, a full one and
  //    the input's number of registers in use.
  const std::string expected = (model.prefix + alone.text + model.suffix).substr(0, kMaxLength);
  for (const int occupied : {0, 8, setup.occupied}) {
    fuzz::Context() = input + Format("\n  %d registers in use", occupied);
    const Call call = Convert(ops, format, setup, occupied);
    fuzz::Context() += "\n  text     \"" + fuzz::Printable(call.text) + "\"\n  expected \"" +
                       fuzz::Printable(expected) + "\"";
    CheckRegisterPromise(call, occupied);
    FPBENCH_FUZZ_CHECK(call.text == expected, "prefix, number and suffix");
  }
  return 0;
}
