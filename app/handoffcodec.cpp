/*
 * Encodes a hand-off message and decodes one as its bytes arrive. feed() counts and buffers the
 * bytes, then runs parse(), which steps m_step from command to count to URL length to URL bytes
 * and back. Whole commands wait in m_messages until takeMessages() hands them over. After fail(),
 * feed() and parse() do nothing more.
 */
#include "app/handoffcodec.h"

#include <QDataStream>
#include <QtEndian>

QByteArray HandOffCodec::encode(const UrlArray &webUrls)
{
    QByteArray message;
    QDataStream stream(&message, QIODevice::WriteOnly);
    // Pins the format that parse() reads back; QDataStream writes big-endian by default, which the
    // qFromBigEndian reads depend on.
    stream.setVersion(QDataStream::Qt_4_6);
    // Two URLs "a" and "bc" give 19 bytes: 00 01, 00 00 00 02, 00 00 00 01 'a', 00 00 00 02 'b'
    // 'c', 00 02; with no URLs only 00 02 is written.
    if (!webUrls.isEmpty()) {
        stream << qint16(HandOffUrls) << qint32(webUrls.size());
        for (const QUrl &url : webUrls)
            stream << url.toEncoded();
    }
    stream << qint16(HandOffActivate);
    return message;
}

bool HandOffCodec::feed(const QByteArray &data)
{
    if (failed())
        return false;
    // The count covers every byte fed over the decoder's life and is checked before appending, so
    // no more than MaxMessageBytes (4 MiB) is ever buffered.
    m_received += data.size();
    if (m_received > MaxMessageBytes) {
        fail(QStringLiteral("hand-off message larger than %1 bytes").arg(MaxMessageBytes));
        return false;
    }
    m_buffer.append(data);
    parse();
    return !failed();
}

QList<HandOffCodec::Message> HandOffCodec::takeMessages()
{
    QList<Message> messages;
    // Swapping leaves m_messages empty, so each command is handed over once.
    messages.swap(m_messages);
    return messages;
}

void HandOffCodec::fail(const QString &error)
{
    m_error = error;
    // failed() stays true from here on, so the cleared buffer is never parsed again.
    m_buffer.clear();
    m_step = Step::Command;
}

void HandOffCodec::endUrlCommandIfComplete()
{
    // Runs after the count and after each URL, so a count of zero reports a URL command with no
    // URLs at once.
    if (m_urlsLeft > 0)
        return;
    m_messages.append(m_current);
    m_current = Message();
    m_step = Step::Command;
}

// Reads as far as the buffer goes, one field at a time; a command is reported once it is whole.
void HandOffCodec::parse()
{
    const auto *bytes = reinterpret_cast<const uchar *>(m_buffer.constData());
    const int size = m_buffer.size();
    int pos = 0;
    while (!failed()) {
        if (m_step == Step::Command) {
            // A partial field is left in the buffer with pos unchanged; the next feed() completes
            // it.
            if (size - pos < 2)
                break;
            const qint16 command = qFromBigEndian<qint16>(bytes + pos);
            pos += 2;
            if (command == HandOffUrls) {
                m_current = Message();
                m_current.command = command;
                m_step = Step::Count;
            } else if (command == HandOffActivate) {
                // One activation per message, however many it holds.
                if (!m_activated) {
                    // m_activated is never cleared, so only the first activation this decoder sees
                    // is reported.
                    m_activated = true;
                    m_messages.append(Message{command, {}});
                }
            } else {
                m_messages.append(Message{command, {}});
            }
        } else if (m_step == Step::Count) {
            if (size - pos < 4)
                break;
            const qint32 count = qFromBigEndian<qint32>(bytes + pos);
            pos += 4;
            if (count < 0 || count > MaxUrlCount) {
                fail(QStringLiteral("hand-off with %1 URLs refused").arg(count));
                break;
            }
            m_urlsLeft = count;
            m_step = Step::UrlLength;
            endUrlCommandIfComplete();
        } else if (m_step == Step::UrlLength) {
            if (size - pos < 4)
                break;
            m_urlLength = qFromBigEndian<quint32>(bytes + pos);
            pos += 4;
            // A null QByteArray is written as this length with no bytes; it still counts as one
            // URL and is kept as an empty QUrl.
            if (m_urlLength == 0xffffffffu) { // a null QByteArray
                if (m_urlsKept < MaxUrlsKept) {
                    ++m_urlsKept;
                    m_current.urls.append(QUrl());
                } else {
                    ++m_droppedUrls;
                }
                --m_urlsLeft;
                endUrlCommandIfComplete();
            } else if (m_urlLength > quint32(MaxUrlBytes)) {
                fail(QStringLiteral("hand-off URL of %1 bytes refused").arg(m_urlLength));
                break;
            } else {
                m_step = Step::UrlBytes;
            }
        } else { // Step::UrlBytes
            // A URL past MaxUrlsKept is also waited for in full; then its bytes are skipped
            // without building a QUrl.
            if (size - pos < int(m_urlLength))
                break;
            if (m_urlsKept < MaxUrlsKept) {
                ++m_urlsKept;
                m_current.urls.append(
                    QUrl::fromEncoded(QByteArray(m_buffer.constData() + pos, int(m_urlLength))));
            } else {
                ++m_droppedUrls;
            }
            pos += int(m_urlLength);
            --m_urlsLeft;
            m_step = Step::UrlLength;
            endUrlCommandIfComplete();
        }
    }
    // Keep only what has not been read yet: at most one field.
    if (!failed() && pos > 0)
        m_buffer.remove(0, pos);
}
