#include "fuzztargets.h"

#include "rfb/rfbclient.h"
#include "rfb/transport.h"

namespace {

std::string fuzzPassword(rfbClient*)
{
    return "083";
}

rfbClientPtr makeClient(const uint8_t* data, size_t size)
{
    rfbEnableClientLogging = false;
    rfbClientPtr client(rfbGetClient(8, 3, 4));
    client->transport = std::make_unique<rfbMemoryTransport>(data, size);
    client->bufferSize = 1 << 20; // fast iterations; big rectangles are read in chunks
    client->askPassword = fuzzPassword;
    client->serverHost = "fuzz";
    return client;
}

} // namespace

int fuzzServerMessages(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    const int w = 1 + ((data[0] << 8 | data[1]) % 256);
    const int h = 1 + ((data[2] << 8 | data[3]) % 256);
    rfbClientPtr client = makeClient(data + 4, size - 4);
    DefaultSupportedMessages(client.get());
    client->si.format.redShift = 16;
    client->acceptsResize = 1;
    if (!rfbResizeFramebuffer(client.get(), w, h))
        return 0;
    client->updateRect = {0, 0, w, h};
    while (HandleRFBServerMessage(client.get())) {
    }
    return 0;
}

int fuzzHandshake(const uint8_t* data, size_t size)
{
    rfbClientPtr client = makeClient(data, size);
    if (InitialiseRFBConnection(client.get()))
        rfbResizeFramebuffer(client.get(), client->si.framebufferWidth, client->si.framebufferHeight);
    return 0;
}
