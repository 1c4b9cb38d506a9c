// The values that the timing table converts, stored by their exact bits in
// each of the three types.
#pragma once

#include <bit>
#include <cstdint>

#include "platform/real_types.h"

namespace fpbench {

struct TestValueGroup {
  REAL4 real4;
  REAL8 real8;
  REAL10 real10;
};

inline constexpr int kTestValueGroupCount = 6;

// Each value is its decimal rounded to nearest in its type. Group 1 holds
// three different numbers on purpose: 1.23456789e-5, 1.23456789012345678e-7
// and 1.23456789012345678e-3.
inline const TestValueGroup kTestValueGroups[kTestValueGroupCount] = {
    {std::bit_cast<REAL4>(0x374F204Au), std::bit_cast<REAL8>(0x3E8091F1667F0596ull),
     {0xA1D1396CF0728A79ull, 0x3FF5}},
    {std::bit_cast<REAL4>(0x3F9E0652u), std::bit_cast<REAL8>(0x3FF3C0CA428C59FBull),
     {0x9E06521462CFDB3Aull, 0x3FFF}},
    {std::bit_cast<REAL4>(0x449A522Cu), std::bit_cast<REAL8>(0x40934A4584FD0FE0ull),
     {0x9A522C27E87EFC17ull, 0x4009}},
    {std::bit_cast<REAL4>(0x65D124D9u), std::bit_cast<REAL8>(0x597DE1906FE568F7ull),
     {0xEF0C837F2B47B61Full, 0x4197}},
    {std::bit_cast<REAL4>(0x996ECCD7u), std::bit_cast<REAL8>(0xA66A1DA47CB534E0ull),
     {0xD0ED23E5A9A6FD5Full, 0xBE66}},
    {0.0f, 0.0, {0, 0}},
};

}  // namespace fpbench
