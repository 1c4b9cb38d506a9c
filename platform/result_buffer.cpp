/*
 * Gives the shared text area its storage.
 */
#include "platform/result_buffer.h"

namespace fpbench {

// Static storage starts zeroed, hence as empty text.
alignas(64) char ResultBuffer[kResultBufferSize];

}  // namespace fpbench
