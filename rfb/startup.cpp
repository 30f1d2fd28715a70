// Start-up of one connection from the caller's arguments, and the release of
// the record with everything it owns.

#include "rfb/rfbinternal.h"

#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

// "host[:port]" with ports 0..5899 taken as display numbers.
void setServer(rfbClient* client, const char* arg)
{
    // Only the first colon splits the argument; with none, the whole argument is the host.
    const char* colon = strchr(arg, ':');
    client->serverHost.assign(arg, colon ? size_t(colon - arg) : strlen(arg));
    // Without a colon the port keeps the value it had, so a preset port survives. Text that is not
    // a number comes out of atoi as 0, which then means display 0.
    if (colon)
        client->serverPort = atoi(colon + 1);
    // "host:1" gives 5901 and "host:5901" stays as it is. A negative port passes unchanged, which
    // the -1 set by -play relies on.
    if (client->serverPort >= 0 && client->serverPort < 5900)
        client->serverPort += 5900;
}

// Applies the options of argv and removes the ones it consumes. False when a
// listen mode was asked for and brought no connection (the forking one is not
// available).
bool parseArguments(rfbClient* client, int* argc, char** argv)
{
    rfbDefaultClientLog("rfbInitClient has argv:\n");
    // A name set beforehand wins over argv[0], which may itself be null.
    if (client->programName.empty() && argv[0]) {
        rfbDefaultClientLog("client->programName == 0: %s\n", argv[0]);
        client->programName = argv[0];
    }
    // The index does not advance here: removing an option moves the next argument into slot i,
    // which must then be examined in its turn.
    for (int i = 1; i < *argc;) {
        rfbDefaultClientLog("%d = %s\n", i, argv[i]);
        const char* arg = argv[i];
        const bool hasValue = i + 1 < *argc;
        // j marks the end of the consumed range; left equal to i, it keeps the argument in argv,
        // as happens with the host.
        int j = i;
        if (strcmp(arg, "-listen") == 0) {
            rfbDefaultClientLog("argv contains listen\n");
            listenForIncomingConnections(client);
            return false;
        } else if (strcmp(arg, "-listennofork") == 0) {
            // Parsing ends here, so options placed after this one are neither applied nor removed.
            rfbDefaultClientLog("argv contains listennofork\n");
            // One connection, waited for without a time-out; the handshake runs on it.
            return listenForIncomingConnectionsNoFork(client, -1) > 0;
        } else if (strcmp(arg, "-play") == 0) {
            rfbDefaultClientLog("argv contains play\n");
            // The argument that follows is not consumed here; it reaches setServer on the next
            // pass, and -1 stays in place unless that argument carries a port of its own.
            client->serverPort = -1;
            j = i + 1;
        } else if (hasValue && strcmp(arg, "-encodings") == 0) {
            rfbDefaultClientLog("argv contains encodings\n");
            client->clientOptions.encodingsString = argv[i + 1];
            client->clientOptions.hasEncodingsString = true;
            j = i + 2;
        } else if (hasValue && strcmp(arg, "-compress") == 0) {
            rfbDefaultClientLog("argv contains compress\n");
            client->clientOptions.compressionLevel = atoi(argv[i + 1]);
            j = i + 2;
        } else if (hasValue && strcmp(arg, "-quality") == 0) {
            rfbDefaultClientLog("argv contains quality\n");
            client->clientOptions.qualityLevel = atoi(argv[i + 1]);
            j = i + 2;
        } else if (hasValue && strcmp(arg, "-scale") == 0) {
            rfbDefaultClientLog("argv contains scale\n");
            client->clientOptions.scaleSetting = atoi(argv[i + 1]);
            j = i + 2;
        } else if (hasValue && strcmp(arg, "-qosdscp") == 0) {
            rfbDefaultClientLog("argv contains qosdscp\n");
            client->dscpValue = atoi(argv[i + 1]);
            j = i + 2;
        } else if (hasValue && strcmp(arg, "-repeaterdest") == 0) {
            rfbDefaultClientLog("argv contains repeaterdest\n");
            const char* value = argv[i + 1];
            const char* colon = strchr(value, ':');
            // Unlike the server's port, this one is taken literally: ":1" means port 1, not 5901.
            client->destPort = 5900;
            client->destHost.assign(value, colon ? size_t(colon - value) : strlen(value));
            if (colon)
                client->destPort = atoi(colon + 1);
            j = i + 2;
        } else {
            setServer(client, arg);
        }
        if (j > i) {
            const int consumed = j - i;
            // Closes the gap and ends the list with a null. With a count of 4, i = 1 and two
            // consumed, argv[3] moves to slot 1, slot 2 becomes null and the count drops to 2.
            for (int k = i; k + consumed <= *argc; ++k)
                argv[k] = k + consumed < *argc ? argv[k + consumed] : nullptr;
            *argc -= consumed;
        } else {
            ++i;
        }
    }
    return true;
}

bool initClient(rfbClient* client, int* argc, char** argv)
{
    // With no arguments at all, the connection is made from the fields the caller has already set.
    if (argc && argv && *argc > 0 && !parseArguments(client, argc, argv))
        return false;
    // After a successful listen the connection already exists, so only the handshake remains.
    if (!client->listenRequested) {
        const bool connected =
            client->destHost.empty()
                ? ConnectToRFBServer(client, client->serverHost.c_str(), client->serverPort)
                : ConnectToRFBRepeater(client, client->serverHost.c_str(), client->serverPort,
                                       client->destHost.c_str(), client->destPort);
        if (!connected)
            return false;
    }
    if (!InitialiseRFBConnection(client))
        return false;
    // The size is read from si only once the handshake has succeeded, and the framebuffer has to
    // exist before the first update is requested.
    if (!rfbResizeFramebuffer(client, client->si.framebufferWidth, client->si.framebufferHeight))
        return false;
    if (!SetFormatAndEncodings(client))
        return false;
    auto& r = client->updateRect;
    // A negative x means no region was chosen; r is a reference, so the full-screen default is
    // stored in the record.
    if (r.x < 0)
        r = {0, 0, client->width, client->height};
    const int scale = client->clientOptions.scaleSetting;
    // Settings of 0 and 1 both mean unscaled. Otherwise the request is in scaled coordinates,
    // rounded down: at scale 2 a width of 1025 becomes 512, while updateRect keeps its unscaled
    // values.
    if (scale > 1) {
        if (!SendScaleSetting(client, scale))
            return false;
        return SendFramebufferUpdateRequest(client, r.x / scale, r.y / scale, r.w / scale, r.h / scale, false);
    }
    return SendFramebufferUpdateRequest(client, r.x, r.y, r.w, r.h, false);
}

void endStream(z_stream* stream, bool* ready)
{
    // inflateEnd may only run on a stream that inflateInit has set up; clearing the flag
    // afterwards makes a repeated call harmless.
    if (!*ready)
        return;
    if (inflateEnd(stream) != Z_OK && stream->msg)
        rfbDefaultClientLog("inflateEnd: %s\n", stream->msg);
    *ready = false;
}

} // namespace

bool rfbInitClient(rfbClient* client, int* argc, char** argv)
{
    if (initClient(client, argc, argv))
        return true;
    // Failure at any stage deletes the record, so after false the caller must not use or free its
    // pointer.
    rfbClientCleanup(client);
    return false;
}

rfbClientPtr rfbInitClientOwned(rfbClientPtr client, int* argc, char** argv)
{
    // Ownership is given up before the attempt because rfbInitClient deletes the record on
    // failure; a pointer still owning it would delete it a second time.
    rfbClient* raw = client.release();
    if (!raw || !rfbInitClient(raw, argc, argv))
        return nullptr;
    return rfbClientPtr(raw);
}

void rfbClientCleanup(rfbClient* client)
{
    // The flag lives in the record, so it stops only a nested call made before the delete below,
    // not a later one with the old pointer.
    if (!client || client->cleanupDone)
        return;
    client->cleanupDone = 1;
    for (int i = 0; i < 4; ++i)
        endStream(&client->tightStreams[i], &client->tightStreamReady[i]);
    endStream(&client->zlibRectStream, &client->zlibRectStreamReady);
    // Allocated with calloc by the first JPEG rectangle, hence free; it is still null if none
    // arrived.
    free(client->jpegSource);
    client->jpegSource = nullptr;

    rfbDefaultClientLog("FreeTLS(client);\n");
    // TLS and the transport are released while the socket is still open, so neither outlives its
    // descriptor.
    FreeTLS(client);
    client->transport.reset();
    // Descriptor 0 is valid; only a negative value means there is nothing to close.
    if (client->sock >= 0) {
        rfbDefaultClientLog("Free client->sock\n");
        close(client->sock);
    }
    if (client->listenSock >= 0) {
        rfbDefaultClientLog("Free client->listenSock\n");
        close(client->listenSock);
    }
    if (client->listen6Sock >= 0)
        close(client->listen6Sock);
    rfbDefaultClientLog("Free client->desktopName\n");
    rfbDefaultClientLog("Free client->serverHost\n");
    if (!client->destHost.empty())
        rfbDefaultClientLog("Free client->destHost\n");
    if (!client->clientAuthSchemes.empty())
        rfbDefaultClientLog("Free client->clientAuthSchemes\n");
    // Only the default allocator's memory is the record's; a callback's
    // framebuffer belongs to whoever installed the callback.
    if (client->MallocFrameBuffer == rfbDefaultMallocFrameBuffer)
        free(client->frameBuffer);
    rfbDefaultClientLog("Free client\n");
    delete client; // strings, buffers, cursor shape and caller data go with it
    rfbDefaultClientLog("Free End!!!\n");
}
