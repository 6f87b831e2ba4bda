/*
 * Tests the hand-off wire format: FolvaneApplication::buildHandOffMessage writes it, and
 * HandOffCodec reads it back. Expected bytes are built by hand from big-endian helpers. Each
 * command is a 16-bit code, and a URL command is followed by a 32-bit count and length-prefixed
 * byte arrays. The decode table is fed both whole and one byte at a time to show that the codec
 * buffers partial input. Several rows claim sizes far beyond what is sent, to check that the codec
 * refuses them.
 */
#include "app/folvaneapplication.h"
#include "app/handoffcodec.h"

#include <QtEndian>
#include <QtTest>

namespace {

// Builders for messages written byte by byte, independent of the codec's own writer.
QByteArray i16(qint16 v)
{
    QByteArray b(2, '\0');
    // Network byte order, so i16(2) is the bytes 00 02.
    qToBigEndian(v, b.data());
    return b;
}
QByteArray i32(qint32 v)
{
    QByteArray b(4, '\0');
    qToBigEndian(v, b.data());
    return b;
}
QByteArray bytes(const QByteArray &data)
{
    // A 32-bit length, then the data; kA is 29 bytes, so bytes(kA) is 33 bytes.
    return i32(data.size()) + data;
}

// Commands rendered as text so that table rows compare at a glance: "2", "1:a b", "7".
QStringList render(const QList<HandOffCodec::Message> &messages)
{
    QStringList out;
    for (const HandOffCodec::Message &m : messages) {
        QString text = QString::number(m.command);
        // URL commands render as "1:" plus their encoded URLs joined by spaces, so an empty list
        // renders as "1:".
        if (m.command == HandOffCodec::HandOffUrls) {
            QStringList urls;
            for (const QUrl &url : m.urls)
                urls.append(QString::fromLatin1(url.toEncoded()));
            text += QLatin1Char(':') + urls.join(QLatin1Char(' '));
        }
        out.append(text);
    }
    return out;
}

const QByteArray kA = "https://localhost:8443/read/1";
const QByteArray kB = "http://127.0.0.1/x?q=%C3%A4";
// toEncoded keeps the percent-encoding of kB byte for byte, so this text matches what render
// produces.
const QString kUrls = QStringLiteral("1:https://localhost:8443/read/1 http://127.0.0.1/x?q=%C3%A4");

} // namespace

class TestHandOffCodec : public QObject
{
    Q_OBJECT

private slots:
    void encode_data();
    void encode();
    void decode_data();
    void decode();
    void oversizedMessageIsRefused();
};

void TestHandOffCodec::encode_data()
{
    QTest::addColumn<UrlArray>("startList");
    QTest::addColumn<QByteArray>("expected");

    // With no URLs only the activate command is written, two bytes.
    QTest::newRow("no URLs") << UrlArray() << i16(2);
    QTest::newRow("mailto only") << UrlArray{QUrl("mailto:someone@localhost")} << i16(2);
    // The ftp and empty URLs are dropped, the web URLs keep their order, and the count becomes 2.
    QTest::newRow("web URLs filtered, in order")
        << UrlArray{QUrl::fromEncoded(kA), QUrl("ftp://localhost/f"), QUrl(), QUrl::fromEncoded(kB)}
        << i16(1) + i32(2) + bytes(kA) + bytes(kB) + i16(2);
}

void TestHandOffCodec::encode()
{
    QFETCH(UrlArray, startList);
    QFETCH(QByteArray, expected);
    QCOMPARE(FolvaneApplication::buildHandOffMessage(startList), expected);
}

void TestHandOffCodec::decode_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<bool>("incomplete");

    const QByteArray full = i16(1) + i32(2) + bytes(kA) + bytes(kB) + i16(2);
    QTest::newRow("activate") << i16(2) << QStringList{"2"} << false << false;
    QTest::newRow("one activation per message")
        << i16(2) + i16(2) + full + i16(2) << QStringList{"2", kUrls} << false << false;
    QTest::newRow("urls then activate") << full << QStringList{kUrls, "2"} << false << false;
    QTest::newRow("unknown command is passed on, carries nothing")
        << i16(7) + i16(2) << QStringList{"7", "2"} << false << false;
    // A length of -1 is a null byte array and decodes as an empty URL.
    QTest::newRow("null byte array gives an empty URL")
        << i16(1) + i32(1) + i32(-1) + i16(2) << QStringList{"1:", "2"} << false << false;
    // A URL command with no activation after it is complete, not incomplete.
    QTest::newRow("zero URLs") << i16(1) + i32(0) << QStringList{"1:"} << false << false;
    QTest::newRow("one stray byte waits")
        << i16(2) + QByteArray(1, '\0') << QStringList{"2"} << false << true;
    // Four bytes are the command and half of the count, so nothing is decoded yet.
    QTest::newRow("truncated in the count") << full.left(4) << QStringList() << false << true;
    // Twenty bytes end ten bytes into kA, after the 2-byte command, 4-byte count and 4-byte
    // length.
    QTest::newRow("truncated inside a URL") << full.left(20) << QStringList() << false << true;
    // The URLs are delivered; only the final activate lacks its last byte.
    QTest::newRow("truncated before activate")
        << full.left(full.size() - 1) << QStringList{kUrls} << false << true;

    // A hostile peer names sizes it never sends; none of them may be allocated or waited for.
    QTest::newRow("count 2^31-1") << i16(1) + i32(0x7fffffff) + bytes(kA) << QStringList() << true << false;
    QTest::newRow("count above cap") << i16(1) + i32(HandOffCodec::MaxUrlCount + 1) << QStringList() << true
                                     << false;
    QTest::newRow("negative count") << i16(1) + i32(-5) + i16(2) << QStringList() << true << false;
    QTest::newRow("4 GB byte array") << i16(1) + i32(1) + i32(qint32(0xfffffffe)) + "ab" << QStringList()
                                     << true << false;
    QTest::newRow("URL above cap, commands before it kept")
        << i16(2) + i16(1) + i32(1) + i32(HandOffCodec::MaxUrlBytes + 1) << QStringList{"2"} << true << false;
}

void TestHandOffCodec::decode()
{
    QFETCH(QByteArray, message);
    QFETCH(QStringList, commands);
    QFETCH(bool, refused);
    QFETCH(bool, incomplete);

    // The same bytes at once and one by one, as a socket may deliver them.
    for (const bool byteWise : {false, true}) {
        HandOffCodec codec;
        QList<HandOffCodec::Message> received;
        if (byteWise) {
            for (char c : message) {
                codec.feed(QByteArray(1, c));
                // Messages are collected after every byte, because each feed may complete one.
                received += codec.takeMessages();
            }
        } else {
            codec.feed(message);
            received = codec.takeMessages();
        }
        QCOMPARE(render(received), commands);
        QCOMPARE(codec.failed(), refused);
        // Incompleteness is checked only for streams that were not refused.
        if (!refused)
            QCOMPARE(codec.hasIncompleteCommand(), incomplete);
        // If the stream was refused, feeding a valid activate must still return false.
        QVERIFY(!codec.feed(i16(2)) || !refused); // a refused stream stays refused
    }
}

void TestHandOffCodec::oversizedMessageIsRefused()
{
    // Many small, valid URL commands still end at the cap on the whole message.
    QByteArray command = i16(1) + i32(1) + bytes(QByteArray(1000, 'a'));
    HandOffCodec codec;
    int fed = 0;
    // Each command is 2 + 4 + 4 + 1000 = 1010 bytes, and fed counts only the commands accepted.
    while (codec.feed(command))
        fed += command.size();
    QVERIFY(codec.failed());
    // The cap lies between the last accepted total and that total plus one more command.
    QVERIFY(fed <= HandOffCodec::MaxMessageBytes);
    QVERIFY(fed + command.size() > HandOffCodec::MaxMessageBytes);
}

QTEST_GUILESS_MAIN(TestHandOffCodec)
#include "tst_handoffcodec.moc"
