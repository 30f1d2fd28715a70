// libFuzzer entry: the initialisation phase.
#include "fuzztargets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return fuzzHandshake(data, size);
}
