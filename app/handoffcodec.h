#pragma once

#include "app/urlarray.h"

#include <QByteArray>
#include <QList>
#include <QString>

// The hand-off message that a later instance sends to the first one over the local pipe: a sequence
// of commands in QDataStream's version 12 (Qt 4.6) format, big-endian. A command is a qint16;
// HandOffUrls (1) is followed by a qint32 count and that many QByteArrays (quint32 length, then the
// bytes of QUrl::toEncoded()); HandOffActivate (2) and every other value carry nothing. A sender
// writes [2] or [1, n, url x n, 2].
//
// The decoder takes the bytes as they arrive and yields each command once it is complete. The peer
// is another process, so every length and count is checked against a cap before anything is
// allocated for it; a message beyond a cap, or with a negative count, fails the decoder. Within
// one message only the first activation is passed on and only the first MaxUrlsKept URLs are read;
// later ones are skipped without being parsed (droppedUrls() counts them). Bytes are consumed as
// they are read, so the decoder holds at most one URL's bytes.
class HandOffCodec
{
public:
    enum Command : qint16
    {
        HandOffUrls = 1,
        HandOffActivate = 2
    };

    struct Message
    {
        qint16 command = 0;
        UrlArray urls;
    };

    // Each URL takes at least its 4-byte length, so no message can hold more.
    static constexpr int MaxUrlCount = 1024 * 1024;
    static constexpr int MaxUrlBytes = 64 * 1024;
    static constexpr int MaxMessageBytes = 4 * MaxUrlCount;
    // URLs of one message that are opened (each in a tab); the rest are dropped.
    static constexpr int MaxUrlsKept = 20;

    static QByteArray encode(const UrlArray &webUrls);

    // Appends received bytes; returns false once the input is refused (see errorString()).
    bool feed(const QByteArray &data);
    QList<Message> takeMessages();

    bool failed() const { return !m_error.isEmpty(); }
    QString errorString() const { return m_error; }
    // Bytes of a command that has not arrived whole yet.
    bool hasIncompleteCommand() const { return m_step != Step::Command || !m_buffer.isEmpty(); }
    int droppedUrls() const { return m_droppedUrls; }

private:
    enum class Step
    {
        Command,
        Count,
        UrlLength,
        UrlBytes
    };

    void parse();
    void endUrlCommandIfComplete();
    void fail(const QString &error);

    QByteArray m_buffer;
    qint64 m_received = 0;
    QList<Message> m_messages;
    QString m_error;
    Step m_step = Step::Command;
    Message m_current;
    qint32 m_urlsLeft = 0;
    quint32 m_urlLength = 0;
    int m_urlsKept = 0;
    int m_droppedUrls = 0;
    bool m_activated = false;
};
