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

bool HandleZlibRectangle(rfbClient*, int, int, int, int) { return notAvailable(rfbEncodingZlib); }
bool HandleTightRectangle(rfbClient*, int, int, int, int) { return notAvailable(rfbEncodingTight); }
bool HandleUltraRectangle(rfbClient*, int, int, int, int) { return notAvailable(rfbEncodingUltra); }
bool HandleUltraZipRectangle(rfbClient*, int, int, int, int) { return notAvailable(rfbEncodingUltraZip); }
bool HandleZrleRectangle(rfbClient*, int, int, int, int, bool zywrle)
{
    return notAvailable(zywrle ? rfbEncodingZYWRLE : rfbEncodingZRLE);
}
