// Fuzz target: qwtoa with any 64-bit value and any point position, into a
// guarded field.
//
// Input: 8 bytes, the value (little-endian); 1 byte, the point's offset from
// the last digit's position.
//
// Properties:
// - the value is read and not changed;
// - the field holds the value's decimal digits ending at `last`, without
//   leading zeros, and a "." at `point` exactly when the point lies from
//   the first digit's position to `last` (it then pushes the digits left);
// - nothing else is written: no terminator, nothing right of `last`, nothing
//   left of the digits.
#include <cstdint>
#include <cstring>
#include <string>

#include "floatdollar/qwtoa.h"
#include "tests/fuzz/fuzz_support.h"

using namespace fpbench;

namespace {

using fuzz::Format;

// A 20-digit value and a point need 21 positions left of and at `last`; the
// field has room on both sides so that every point offset below stays
// inside it.
constexpr size_t kFieldSize = 64;
constexpr size_t kLastIndex = 40;
// Offsets from -32 (far left of any value) to +23 (the field's last byte).
constexpr int kLowestOffset = -32;
constexpr int kOffsetSpan = static_cast<int>(kFieldSize - kLastIndex) - kLowestOffset;  // 56

// The decimal digits of v, most significant first, with no leading zero.
std::string DecimalDigits(uint64_t v) {
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + v % 10));
    v /= 10;
  } while (v != 0);
  return digits;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ByteReader in(data, size);
  const uint64_t value = in.U64();
  const int offset = kLowestOffset + in.U8() % kOffsetSpan;
  fuzz::Context() = Format("qwtoa, value %llu, point at last %+d", static_cast<unsigned long long>(value), offset);

  // The expected field: guard bytes with the digits (and the point) in place.
  const std::string digits = DecimalDigits(value);
  const int n = static_cast<int>(digits.size());
  std::string expected(kFieldSize, static_cast<char>(fuzz::kGuardByte));
  if (offset == 0) {
    // Trailing point: the point at `last`, all n digits left of it.
    expected.replace(kLastIndex - n, n, digits);
    expected[kLastIndex] = '.';
  } else if (offset < 0 && offset >= 1 - n) {
    // The point splits the digits: n + 1 positions from last - n to last.
    const int left_digits = n + offset;  // digits that stand left of the point
    expected.replace(kLastIndex - n, left_digits, digits.substr(0, left_digits));
    expected[kLastIndex + offset] = '.';
    expected.replace(kLastIndex + offset + 1, n - left_digits, digits.substr(left_digits));
  } else {
    // The point lies outside the digits and is not written.
    expected.replace(kLastIndex - n + 1, n, digits);
  }

  // The value and the field on the heap, so that the sanitizer sees any
  // access beyond them.
  uint64_t* number = new uint64_t(value);
  char* field = new char[kFieldSize];
  fuzz::FillGuard(field, kFieldSize);
  qwtoa(number, field + kLastIndex, field + kLastIndex + offset);

  FPBENCH_FUZZ_CHECK(*number == value, "the number is not changed");
  const std::string written(field, kFieldSize);
  FPBENCH_FUZZ_CHECK(written == expected, "field\n  written  %s\n  expected %s", fuzz::Printable(written).c_str(),
             fuzz::Printable(expected).c_str());
  delete number;
  delete[] field;
  return 0;
}
