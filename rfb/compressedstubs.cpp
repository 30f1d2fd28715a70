// The compressed encodings are not decoded yet: their rectangles end the
// connection cleanly instead of desynchronising the stream.

#include "rfb/rfbinternal.h"

namespace {

bool notAvailable(int32_t encoding)
{
    rfbDefaultClientLog("Unknown rect encoding %d\n", encoding);
    return false;
}

} // namespace

bool HandleZlibRect(rfbClient*, int, int, int, int) { return notAvailable(rfbEncodingZlib); }
bool HandleTightRect(rfbClient*, int, int, int, int) { return notAvailable(rfbEncodingTight); }
bool HandleUltraRect(rfbClient*, int, int, int, int) { return notAvailable(rfbEncodingUltra); }
bool HandleUltraZipRect(rfbClient*, int, int, int, int) { return notAvailable(rfbEncodingUltraZip); }
bool HandleZRLERect(rfbClient*, int, int, int, int) { return notAvailable(rfbEncodingZRLE); }
bool HandleZYWRLERect(rfbClient*, int, int, int, int) { return notAvailable(rfbEncodingZYWRLE); }
