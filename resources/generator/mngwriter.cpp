#include "mngwriter.h"

#include <QBuffer>
#include <QtEndian>

namespace {

const char mngSignature[] = "\x8aMNG\r\n\x1a\n";
const int signatureLength = 8;

// The CRC-32 of PNG and MNG chunks (ISO 3309), over the chunk type and data.
quint32 chunkCrc(const QByteArray &bytes)
{
    quint32 crc = 0xffffffffu;
    for (const char byte : bytes) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1u) ? (crc >> 1) ^ 0xedb88320u : crc >> 1;
    }
    return crc ^ 0xffffffffu;
}

void appendUInt32(QByteArray &out, quint32 value)
{
    char bytes[4];
    qToBigEndian(value, bytes);
    out.append(bytes, 4);
}

void appendChunk(QByteArray &out, const char *type, const QByteArray &data)
{
    appendUInt32(out, quint32(data.size()));
    QByteArray typeAndData(type, 4);
    typeAndData.append(data);
    out.append(typeAndData);
    appendUInt32(out, chunkCrc(typeAndData));
}

QByteArray encodePng(const QImage &image)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return QByteArray();
    return png;
}

} // namespace

MngWriter::MngWriter(int frameDelayMs) : m_frameDelayMs(frameDelayMs) {}

bool MngWriter::addFrame(const QImage &frame)
{
    if (frame.isNull() || (!m_frames.isEmpty() && frame.size() != m_frames.first().size()))
        return false;
    m_frames.append(frame.convertToFormat(QImage::Format_ARGB32));
    return true;
}

QByteArray MngWriter::toByteArray() const
{
    if (m_frames.isEmpty())
        return QByteArray();

    const quint32 ticksPerSecond = 1000;
    QByteArray out(mngSignature, signatureLength);

    QByteArray header;
    appendUInt32(header, quint32(m_frames.first().width()));
    appendUInt32(header, quint32(m_frames.first().height()));
    appendUInt32(header, ticksPerSecond);
    appendUInt32(header, 0); // layer count: unspecified
    appendUInt32(header, 0); // frame count: unspecified
    appendUInt32(header, 0); // play time: unspecified
    appendUInt32(header, 0); // simplicity profile: unspecified
    appendChunk(out, "MHDR", header);

    // Repeat from the start, without a pause and without limit.
    QByteArray term;
    term.append(char(3));
    term.append(char(0));
    appendUInt32(term, 0);
    appendUInt32(term, 0x7fffffff);
    appendChunk(out, "TERM", term);

    // Framing mode 3 restores the (transparent) background before every frame, so the frames of an
    // animation with transparent parts do not pile up; the delay becomes the default for all frames.
    QByteArray framing;
    framing.append(char(3));
    framing.append(char(0)); // empty subframe name, followed by the change fields
    framing.append(char(2)); // change the interframe delay from here on
    framing.append(char(0));
    framing.append(char(0));
    framing.append(char(0));
    appendUInt32(framing, quint32(m_frameDelayMs));
    appendChunk(out, "FRAM", framing);

    for (const QImage &frame : m_frames) {
        const QByteArray png = encodePng(frame);
        if (png.size() <= signatureLength)
            return QByteArray();
        // The PNG's chunks (IHDR ... IEND) go in unchanged, without the PNG signature.
        out.append(png.constData() + signatureLength, png.size() - signatureLength);
    }

    appendChunk(out, "MEND", QByteArray());
    return out;
}
