#pragma once

#include <QByteArray>
#include <QtEndian>
#include <QtGlobal>
#include <cstring>

// Reads little-endian fields from bytes that came from outside. Every read is
// checked against the end: a read past it returns zero, reads nothing and
// leaves the cursor failed for good, so a decoder checks ok() once at the end.
class ByteReader
{
public:
    ByteReader(const char *data, int size) : m_data(data), m_size(size < 0 ? 0 : size) {}
    explicit ByteReader(const QByteArray &bytes) : ByteReader(bytes.constData(), bytes.size()) {}

    bool ok() const { return m_ok; }
    int position() const { return m_pos; }
    int remaining() const { return m_size - m_pos; }

    quint8 u8() { return take<quint8>(); }
    quint16 u16() { return take<quint16>(); }
    quint32 u32() { return take<quint32>(); }
    quint64 u64() { return take<quint64>(); }
    qint16 i16() { return take<qint16>(); }
    qint32 i32() { return take<qint32>(); }
    qint64 i64() { return take<qint64>(); }

    // Copies n bytes to out; on a short read out is zero-filled.
    void bytes(void *out, int n)
    {
        if (!claim(n)) {
            if (n > 0)
                std::memset(out, 0, size_t(n));
            return;
        }
        std::memcpy(out, m_data + m_pos - n, size_t(n));
    }

    void skip(int n) { claim(n); }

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

    template <typename T>
    T take()
    {
        if (!claim(int(sizeof(T))))
            return T(0);
        return qFromLittleEndian<T>(m_data + m_pos - int(sizeof(T)));
    }

    const char *m_data;
    int m_size;
    int m_pos = 0;
    bool m_ok = true;
};

// Appends little-endian fields to a byte array.
class ByteWriter
{
public:
    explicit ByteWriter(QByteArray *out) : m_out(out) {}

    void u8(quint8 v) { m_out->append(char(v)); }
    void u16(quint16 v) { put(v); }
    void u32(quint32 v) { put(v); }
    void u64(quint64 v) { put(v); }
    void i16(qint16 v) { put(v); }
    void i32(qint32 v) { put(v); }
    void i64(qint64 v) { put(v); }
    void bytes(const void *data, int n) { m_out->append(static_cast<const char *>(data), n); }
    void zeros(int n) { m_out->append(n, '\0'); }

private:
    template <typename T>
    void put(T v)
    {
        char raw[sizeof(T)];
        qToLittleEndian<T>(v, raw);
        m_out->append(raw, int(sizeof(T)));
    }

    QByteArray *m_out;
};
