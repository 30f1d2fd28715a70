#pragma once

#include <QByteArray>
#include <QtEndian>
#include <QtGlobal>
#include <cstring>

// A pair of cursors with the same three operations, so that one walk over a
// layout's fields both writes and reads it: field() for an integer of its own
// width, little-endian; raw() for bytes as they are; padding() for bytes that
// carry nothing.

// Reads bytes that came from outside. Every read is checked against the end: a
// read past it reads nothing, gives zero and leaves the cursor failed for good,
// so a decoder checks ok() once at the end.
class ByteReader
{
public:
    ByteReader(const char *data, int size) : m_data(data), m_size(size < 0 ? 0 : size) {}
    explicit ByteReader(const QByteArray &bytes) : ByteReader(bytes.constData(), bytes.size()) {}

    bool ok() const { return m_ok; }
    int remaining() const { return m_size - m_pos; }

    template <typename T>
    void field(T &value)
    {
        value = claim(int(sizeof(T))) ? qFromLittleEndian<T>(m_data + m_pos - int(sizeof(T))) : T(0);
    }

    void raw(void *out, int n)
    {
        if (claim(n))
            std::memcpy(out, m_data + m_pos - n, size_t(n));
        else if (n > 0)
            std::memset(out, 0, size_t(n));
    }

    void padding(int n) { claim(n); }

private:
    bool claim(int n)
    {
        if (!m_ok || n < 0 || n > remaining()) {
            m_ok = false;
            return false;
        }
        m_pos += n;
        return true;
    }

    const char *m_data;
    int m_size;
    int m_pos = 0;
    bool m_ok = true;
};

// Appends to a byte array.
class ByteWriter
{
public:
    explicit ByteWriter(QByteArray *out) : m_out(out) {}

    template <typename T>
    void field(const T &value)
    {
        char bytes[sizeof(T)];
        qToLittleEndian<T>(value, bytes);
        m_out->append(bytes, int(sizeof(T)));
    }

    void raw(const void *data, int n) { m_out->append(static_cast<const char *>(data), n); }
    void padding(int n) { m_out->append(n, '\0'); }

private:
    QByteArray *m_out;
};
