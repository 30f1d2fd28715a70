// libFuzzer entry: the server-message loop.
#include "fuzztargets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return fuzzServerMessages(data, size);
}
