// libFuzzer entry: one ZRLE or ZYWRLE tile after inflation.
#include "fuzztargets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return fuzzZrleTile(data, size);
}
