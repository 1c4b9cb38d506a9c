#include "platform/result_buffer.h"

alignas(64) char ResultBuffer[kResultBufferSize];
