#pragma once

// The server side of the compressed RFB encodings, as tests and benchmarks
// build their input with the real libraries: one deflate stream flushed per
// rectangle, Tight's JPEG, Tight's compact length and the LZO of Ultra and
// UltraZip. Plain C++ over bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>
#include <lzo/lzo1x.h>
#include <zlib.h>

namespace rfbencoders {

using Bytes = std::vector<uint8_t>;

// One deflate stream for a whole connection, flushed like a server flushes
// each rectangle.
class Deflater
{
public:
    explicit Deflater(int level = 6) { deflateInit(&m_stream, level); }
    ~Deflater() { deflateEnd(&m_stream); }
    Deflater(const Deflater &) = delete;
    Deflater &operator=(const Deflater &) = delete;

    Bytes operator()(const uint8_t *data, size_t size, int flush = Z_SYNC_FLUSH)
    {
        Bytes out(deflateBound(&m_stream, uLong(size)) + 64);
        m_stream.next_in = const_cast<Bytef *>(data);
        m_stream.avail_in = uInt(size);
        m_stream.next_out = out.data();
        m_stream.avail_out = uInt(out.size());
        deflate(&m_stream, flush);
        out.resize(out.size() - m_stream.avail_out);
        return out;
    }

private:
    z_stream m_stream{};
};

// A JPEG of w x h pixels given as packed R, G, B rows.
inline Bytes encodeJpeg(const uint8_t *rgbRows, int w, int h, int quality)
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char *mem = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &mem, &size);
    cinfo.image_width = JDIMENSION(w);
    cinfo.image_height = JDIMENSION(h);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    for (int y = 0; y < h; ++y) {
        JSAMPROW row = const_cast<JSAMPROW>(rgbRows + size_t(y) * size_t(w) * 3);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    Bytes out(mem, mem + size);
    free(mem);
    return out;
}

// Tight's compact length: 7 bits per byte, at most three bytes.
inline void appendCompactLength(Bytes &out, size_t n)
{
    out.push_back(uint8_t((n & 0x7F) | (n > 0x7F ? 0x80 : 0)));
    if (n > 0x7F) {
        out.push_back(uint8_t(((n >> 7) & 0x7F) | (n > 0x3FFF ? 0x80 : 0)));
        if (n > 0x3FFF)
            out.push_back(uint8_t(n >> 14));
    }
}

// LZO1X-1, as UltraVNC servers pack their Ultra and UltraZip rectangles;
// empty when the library cannot start.
inline Bytes compressLzo(const uint8_t *data, size_t size)
{
    static const bool ready = lzo_init() == LZO_E_OK;
    if (!ready)
        return {};
    std::vector<uint8_t> work(LZO1X_1_MEM_COMPRESS);
    Bytes out(size + size / 16 + 64 + 3);
    lzo_uint length = lzo_uint(out.size());
    lzo1x_1_compress(data, lzo_uint(size), out.data(), &length, work.data());
    out.resize(length);
    return out;
}

} // namespace rfbencoders
