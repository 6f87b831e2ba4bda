#include "app/handoffcodec.h"
#include "app/handoffreceiver.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

// The receiving end of a hand-off over a real local socket, with a peer written by hand: the
// window's event loop must keep running while a message trickles in, and a hostile peer must be cut
// off without its claimed sizes being waited for.
class TestHandOffReceiver : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void messageInPieces();
    void hostilePeerIsCutOff_data();
    void hostilePeerIsCutOff();
    void floodsLeaveTheWindowResponsive_data();
    void floodsLeaveTheWindowResponsive();

private:
    // Connects a client and returns it with the receiver made for the server side.
    QLocalSocket *connectPeer(HandOffReceiver **receiver);

    QTemporaryDir m_dir;
    QLocalServer *m_server = nullptr;
};

void TestHandOffReceiver::init()
{
    QVERIFY(m_dir.isValid());
    m_server = new QLocalServer(this);
    QVERIFY(m_server->listen(m_dir.filePath(QStringLiteral("pipe"))));
}

void TestHandOffReceiver::cleanup()
{
    delete m_server;
    m_server = nullptr;
}

QLocalSocket *TestHandOffReceiver::connectPeer(HandOffReceiver **receiver)
{
    auto *peer = new QLocalSocket(this);
    peer->connectToServer(m_server->fullServerName());
    if (!peer->waitForConnected(5000) || !m_server->waitForNewConnection(5000))
        return nullptr;
    *receiver = new HandOffReceiver(m_server->nextPendingConnection());
    return peer;
}

void TestHandOffReceiver::messageInPieces()
{
    HandOffReceiver *receiver = nullptr;
    QLocalSocket *peer = connectPeer(&receiver);
    QVERIFY(peer);
    QSignalSpy commands(receiver, &HandOffReceiver::commandReceived);
    QSignalSpy finished(receiver, &HandOffReceiver::finished);

    const UrlArray urls{QUrl("https://localhost/a"), QUrl("http://127.0.0.1/b")};
    const QByteArray message = HandOffCodec::encode(urls);
    const int cut = message.size() / 2;

    QSignalSpy arrived(receiver->findChild<QLocalSocket *>(), &QLocalSocket::readyRead);
    peer->write(message.left(cut));
    peer->flush();
    // The first half arrives and is held; nothing is reported yet and the connection stays open.
    QTRY_VERIFY(arrived.count() > 0);
    QCOMPARE(commands.count(), 0);
    QCOMPARE(finished.count(), 0);

    peer->write(message.mid(cut));
    peer->flush();
    // One URL per pass of the event loop, so that each new tab gets the window's attention alone.
    QTRY_COMPARE(commands.count(), 3);
    QCOMPARE(commands.at(0).at(0).value<qint16>(), qint16(HandOffCodec::HandOffUrls));
    QCOMPARE(commands.at(0).at(1).value<UrlArray>(), UrlArray{urls.at(0)});
    QCOMPARE(commands.at(1).at(1).value<UrlArray>(), UrlArray{urls.at(1)});
    QCOMPARE(commands.at(2).at(0).value<qint16>(), qint16(HandOffCodec::HandOffActivate));

    peer->disconnectFromServer();
    QTRY_COMPARE(finished.count(), 1);
}

void TestHandOffReceiver::hostilePeerIsCutOff_data()
{
    QTest::addColumn<QByteArray>("header");
    QByteArray countOnly(6, '\0');
    qToBigEndian<qint16>(1, countOnly.data());
    qToBigEndian<qint32>(0x7fffffff, countOnly.data() + 2);
    QTest::newRow("2^31 URLs") << countOnly;

    QByteArray hugeUrl(10, '\0');
    qToBigEndian<qint16>(1, hugeUrl.data());
    qToBigEndian<qint32>(1, hugeUrl.data() + 2);
    qToBigEndian<quint32>(0xfffffff0u, hugeUrl.data() + 6);
    QTest::newRow("4 GB URL") << hugeUrl;
}

void TestHandOffReceiver::hostilePeerIsCutOff()
{
    QFETCH(QByteArray, header);
    HandOffReceiver *receiver = nullptr;
    QLocalSocket *peer = connectPeer(&receiver);
    QVERIFY(peer);
    QSignalSpy commands(receiver, &HandOffReceiver::commandReceived);
    QSignalSpy finished(receiver, &HandOffReceiver::finished);
    QSignalSpy peerDisconnected(peer, &QLocalSocket::disconnected);

    // The peer keeps the connection open, as if the rest were coming; the receiver does not wait.
    peer->write(header);
    peer->flush();
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(commands.count(), 0);
    QTRY_COMPARE(peerDisconnected.count(), 1);
}

void TestHandOffReceiver::floodsLeaveTheWindowResponsive_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<int>("urlsOpened");

    QByteArray activations;
    QDataStream out(&activations, QIODevice::WriteOnly);
    for (int i = 0; i < 1000000; ++i)
        out << qint16(HandOffCodec::HandOffActivate);
    QTest::newRow("a million activations") << activations << 0;

    UrlArray many;
    for (int i = 0; i < 5000; ++i)
        many.append(QUrl(QStringLiteral("https://localhost/read/%1").arg(i)));
    QTest::newRow("5000 URLs") << HandOffCodec::encode(many) << HandOffCodec::MaxUrlsKept;
}

void TestHandOffReceiver::floodsLeaveTheWindowResponsive()
{
    QFETCH(QByteArray, message);
    QFETCH(int, urlsOpened);

    // A timer stands for the window: the longest gap between its ticks is how long the event loop
    // was held.
    QElapsedTimer sinceTick;
    qint64 longestGap = 0;
    QTimer ticker;
    ticker.setInterval(1);
    connect(&ticker, &QTimer::timeout, this, [&] { longestGap = qMax(longestGap, sinceTick.restart()); });

    HandOffReceiver *receiver = nullptr;
    QLocalSocket *peer = connectPeer(&receiver);
    QVERIFY(peer);
    int activations = 0;
    UrlArray opened;
    connect(receiver, &HandOffReceiver::commandReceived, this, [&](qint16 command, const UrlArray &urls) {
        if (command == HandOffCodec::HandOffActivate)
            ++activations;
        else
            opened += urls;
    });
    QSignalSpy finished(receiver, &HandOffReceiver::finished);

    sinceTick.start();
    ticker.start();
    peer->write(message);
    peer->disconnectFromServer();
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 30000);
    ticker.stop();
    qInfo() << "longest pause of the event loop:" << longestGap << "ms";
    QCOMPARE(activations, 1);
    QCOMPARE(opened.size(), urlsOpened);
    if (urlsOpened)
        QCOMPARE(opened.first(), QUrl(QStringLiteral("https://localhost/read/0")));
    // Generous for a loaded machine; a message read in one go held it for seconds.
    QVERIFY2(longestGap < 250, qPrintable(QString::number(longestGap)));

    // A normal hand-off right after is served at once.
    HandOffReceiver *next = nullptr;
    QLocalSocket *nextPeer = connectPeer(&next);
    QVERIFY(nextPeer);
    QSignalSpy nextCommands(next, &HandOffReceiver::commandReceived);
    nextPeer->write(HandOffCodec::encode({QUrl(QStringLiteral("https://localhost/next"))}));
    nextPeer->disconnectFromServer();
    QTRY_COMPARE(nextCommands.count(), 2);
}

QTEST_GUILESS_MAIN(TestHandOffReceiver)
#include "tst_handoffreceiver.moc"
