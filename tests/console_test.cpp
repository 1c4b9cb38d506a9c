// Console and text routines: TextLength's word-at-a-time scan, IntToDecimal,
// and the unsigned figure text.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "harness/console.h"
#include "platform/decimal.h"

using namespace fpbench;

namespace {

TEST(TextLength, MatchesTheFirstZeroAtEveryAlignmentAndLength) {
  // Every start offset within a word and every length up to several unrolled
  // turns, so that the zero falls in each byte position of a word, before
  // and after the four-word loop, and with bytes after it that are not zero.
  alignas(16) char area[96];
  for (size_t start = 0; start < 8; ++start) {
    for (size_t length = 0; length < 70; ++length) {
      std::memset(area, 'x', sizeof area);
      area[start + length] = '\0';
      ASSERT_EQ(TextLength(area + start), length) << "start " << start << " length " << length;
    }
  }
}

TEST(TextLength, HighBytesAreNotMistakenForZero) {
  // 0x80 and 0x81 bytes are where a careless zero-byte test misfires.
  alignas(4) const char text[] = "\x80\x81\xFF\x01\x80\x80\x80\x80\x7F";
  EXPECT_EQ(TextLength(text), 9u);
  EXPECT_EQ(TextLength(""), 0u);
  EXPECT_EQ(TextLength("abc"), 3u);
}

TEST(TextLength, StopsAtTheEndOfAPageWithoutReadingIntoTheNext) {
  // A text that ends on the last byte of a readable page is followed by an
  // inaccessible one; a read beyond the page would crash the test.
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  void* mapping = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(mapping, MAP_FAILED);
  char* area = static_cast<char*>(mapping);
  ASSERT_EQ(mprotect(area + page, page, PROT_NONE), 0);
  std::memset(area, 'y', page);
  area[page - 1] = '\0';
  for (int start = 0; start < 8; ++start) EXPECT_EQ(TextLength(area + page - 1 - start), uint32_t(start));
  munmap(mapping, 2 * page);
}

struct DecimalCase {
  int32_t value;
  const char* text;
};

TEST(IntToDecimal, WritesSignedDecimal) {
  const DecimalCase cases[] = {
      {0, "0"},  {7, "7"},        {-45, "-45"},       {10, "10"},        {-1, "-1"},
      {100, "100"}, {2147483647, "2147483647"}, {-2147483647 - 1, "-2147483648"},
  };
  for (const DecimalCase& c : cases) {
    char buffer[12];
    std::memset(buffer, '#', sizeof buffer);
    IntToDecimal(c.value, buffer);
    EXPECT_STREQ(buffer, c.text);
  }
}

TEST(UnsignedToDecimal, WritesEveryFigureWithoutLeadingZeros) {
  const std::pair<uint32_t, const char*> cases[] = {
      {0, "0"}, {9, "9"}, {10, "10"}, {4294967295u, "4294967295"}, {1000000000u, "1000000000"}};
  for (const auto& [value, text] : cases) {
    char buffer[11];
    UnsignedToDecimal(value, buffer);
    EXPECT_STREQ(buffer, text);
  }
}

}  // namespace
