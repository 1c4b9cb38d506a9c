/*
 * Collects decimal digits lowest first, then copies them out reversed.
 */
#include "platform/decimal.h"

namespace fpbench {

void UnsignedToDecimal(uint32_t value, char* buffer) {
  char digits[10];  // 4294967295 has ten digits
  int count = 0;
  // Tested after the body, so 0 still yields one digit.
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (count > 0) *buffer++ = digits[--count];
  *buffer = '\0';
}

}  // namespace fpbench
