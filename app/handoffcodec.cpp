#include "app/handoffcodec.h"

#include <QDataStream>
#include <QtEndian>

QByteArray HandOffCodec::encode(const UrlArray &webUrls)
{
    QByteArray message;
    QDataStream stream(&message, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_4_6);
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
    m_received += data.size();
    if (m_received > MaxMessageBytes) {
        fail(QStringLiteral("hand-off message larger than %1 bytes").arg(MaxMessageBytes));
        return false;
    }
    m_buffer.append(data);
    return parse();
}

QList<HandOffCodec::Message> HandOffCodec::takeMessages()
{
    QList<Message> messages;
    messages.swap(m_messages);
    return messages;
}

void HandOffCodec::fail(const QString &error)
{
    m_error = error;
    m_buffer.clear();
    m_position = 0;
}

// Reads whole commands from the buffer. A command that is not complete yet is left for the next
// feed; nothing is taken from the buffer until its command is whole.
bool HandOffCodec::parse()
{
    const auto available = [this](int from) { return m_buffer.size() - from; };
    const auto *bytes = reinterpret_cast<const uchar *>(m_buffer.constData());

    while (available(m_position) >= 2) {
        int pos = m_position;
        Message message;
        message.command = qFromBigEndian<qint16>(bytes + pos);
        pos += 2;
        if (message.command == HandOffUrls) {
            if (available(pos) < 4)
                break;
            const qint32 count = qFromBigEndian<qint32>(bytes + pos);
            pos += 4;
            if (count < 0 || count > MaxUrlCount) {
                fail(QStringLiteral("hand-off with %1 URLs refused").arg(count));
                return false;
            }
            // Walk the lengths first, so that URLs are parsed once, when the command is whole.
            int end = pos;
            bool complete = true;
            for (qint32 i = 0; i < count && complete; ++i) {
                if (available(end) < 4) {
                    complete = false;
                    break;
                }
                const quint32 length = qFromBigEndian<quint32>(bytes + end);
                end += 4;
                if (length == 0xffffffffu) // a null QByteArray
                    continue;
                if (length > quint32(MaxUrlBytes)) {
                    fail(QStringLiteral("hand-off URL of %1 bytes refused").arg(length));
                    return false;
                }
                if (available(end) < int(length))
                    complete = false;
                else
                    end += int(length);
            }
            if (!complete)
                break;
            for (qint32 i = 0; i < count; ++i) {
                const quint32 length = qFromBigEndian<quint32>(bytes + pos);
                pos += 4;
                if (length == 0xffffffffu) {
                    message.urls.append(QUrl());
                    continue;
                }
                message.urls.append(QUrl::fromEncoded(QByteArray(m_buffer.constData() + pos, int(length))));
                pos += int(length);
            }
        }
        m_messages.append(message);
        m_position = pos;
    }

    // Drop what has been read so the buffer holds only the incomplete command.
    if (m_position > 0) {
        m_buffer.remove(0, m_position);
        m_position = 0;
    }
    return true;
}
