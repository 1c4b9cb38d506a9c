// The input of the fuzz targets that put float$'s interface beside float$
// (fuzz_float_dollar_fast, fuzz_float_dollar_exact), read alike so that
// their seeds serve each other: the mode byte's bits and the operands
// placed in memory as the descriptor types them.
#pragma once

#include <cstdint>
#include <cstring>

#include "floatdollar/float_dollar.h"
#include "platform/real_types.h"
#include "platform/x87.h"

namespace fpbench::fuzz::float_dollar_input {

inline constexpr int kMaxOperands = 5;
inline constexpr uint8_t kModeClearReadyWord = 0x08;
inline constexpr uint8_t kModeSignExtendIntegers = 0x10;
inline constexpr uint8_t kModeNoFormat = 0x40;
inline constexpr uint8_t kModeUnmasking = 0x80;

// The condition codes: they tell what the last comparison found, nothing a
// caller is handed back.
inline constexpr uint16_t kConditionCodes = kX87C0 | kX87C1 | kX87C2 | kX87C3;

// The operands in memory, at fixed places for the whole run.
inline REAL4 g_real4[kMaxOperands];
inline REAL8 g_real8[kMaxOperands + 1];  // the last: a REAL8 by address
inline REAL10 g_real10[kMaxOperands];

// Fills OperandSlots from the input's operand bytes as the descriptor types
// them; returns the source argument.
inline uintptr_t PlaceOperands(int count, uint32_t descriptor, bool sign_extend, const uint8_t (*bits)[10]) {
  std::memset(OperandSlots, 0, sizeof OperandSlots);
  if (count == 0) {
    std::memcpy(&g_real8[kMaxOperands], bits[0], sizeof(REAL8));
    return reinterpret_cast<uintptr_t>(&g_real8[kMaxOperands]);
  }
  for (int k = 0; k < count; ++k) {
    const uint32_t type = (descriptor >> (operand::kFieldBits * k + 3)) & 3;
    uintptr_t slot = 0;
    if (type == 0) {
      int32_t value;
      std::memcpy(&value, bits[k], sizeof value);
      slot = sign_extend ? static_cast<uintptr_t>(static_cast<intptr_t>(value)) : static_cast<uint32_t>(value);
      // The low half alone is the operand; float$ takes a slot whose low half
      // is zero for an integer it need not examine, outside the contract.
      if (static_cast<uint32_t>(slot) == 0) slot = 1;
    } else if (type == 1) {
      std::memcpy(&g_real4[k], bits[k], sizeof(REAL4));
      slot = reinterpret_cast<uintptr_t>(&g_real4[k]);
    } else if (type == 2) {
      std::memcpy(&g_real8[k], bits[k], sizeof(REAL8));
      slot = reinterpret_cast<uintptr_t>(&g_real8[k]);
    } else {
      std::memcpy(&g_real10[k], bits[k], sizeof(REAL10));
      slot = reinterpret_cast<uintptr_t>(&g_real10[k]);
    }
    OperandSlots[k] = slot;
  }
  return descriptor;
}

}  // namespace fpbench::fuzz::float_dollar_input
