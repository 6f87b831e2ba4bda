#include "app/debuglistener.h"
#include "app/folvaneapplication.h"
#include "app/folvanesettings.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <memory>

namespace {

// The handler that was there before the log: it must keep receiving every message. Messages come
// from several threads at once, so the list is guarded.
QMutex g_previousLock;
QStringList g_previous;
void previousHandler(QtMsgType, const QMessageLogContext &, const QString &message)
{
    QMutexLocker locker(&g_previousLock);
    g_previous.append(message);
}

QStringList previousMessages()
{
    QMutexLocker locker(&g_previousLock);
    return g_previous;
}

// The settings folder the store was given; the log goes there.
QString g_settingsFolder;

QString todaysLog()
{
    return QStringLiteral("%1/Folvane-%2.log")
        .arg(g_settingsFolder, QDate::currentDate().toString(QStringLiteral("yyyyMMdd")));
}

QByteArray readLog()
{
    QFile file(todaysLog());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// The debug log as the start-up switches it on, writing real files into a private settings folder.
// The handler cannot be uninstalled, so the steps run in order within one test.
class TestDebugListener : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void offWritesNothing();
    void onWritesTimeStampedLines();
    void linesFromAnotherThreadArriveWhole();

private:
    QTemporaryDir m_folder;
    std::unique_ptr<FolvaneSettings> m_settings;
};

void TestDebugListener::initTestCase()
{
    qInstallMessageHandler(previousHandler);
    g_settingsFolder = m_folder.filePath(QStringLiteral("settings"));
    m_settings = std::make_unique<FolvaneSettings>(g_settingsFolder);
}

void TestDebugListener::offWritesNothing()
{
    m_settings->setDebugOutput(false);
    FolvaneApplication::startDebugLogWhenConfigured(*m_settings);
    qWarning("not logged");
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    QVERIFY(!QFile::exists(todaysLog()));
    QVERIFY(QDir(g_settingsFolder).entryList({QStringLiteral("*.log")}).isEmpty());
}

void TestDebugListener::onWritesTimeStampedLines()
{
    m_settings->setDebugOutput(true);
    FolvaneApplication::startDebugLogWhenConfigured(*m_settings);
    {
        QMutexLocker locker(&g_previousLock);
        g_previous.clear();
    }

    qWarning("x");
    QCOMPARE(previousMessages(), QStringList{QStringLiteral("x")}); // at once, on the emitting thread
    QTRY_VERIFY(!readLog().isEmpty());
    const QByteArray log = readLog();
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d x\\r\\n$"))
                 .match(QString::fromLatin1(log))
                 .hasMatch(),
             log.constData());
    QCOMPARE(QFile::permissions(todaysLog()) & 0x7077, QFile::ReadOwner | QFile::WriteOwner);

    // Lines are appended; a message with non-ASCII text keeps it.
    qDebug("zweite Zeile äöü");
    QTRY_VERIFY(readLog().endsWith(" zweite Zeile äöü\r\n"));
    QVERIFY(readLog().startsWith(log));
}

void TestDebugListener::linesFromAnotherThreadArriveWhole()
{
    const QByteArray before = readLog();
    const int count = 200;
    const QString payload(2000, QLatin1Char('t'));
    QThread *worker = QThread::create([&] {
        for (int i = 0; i < count; ++i)
            qWarning("%d %s", i, qPrintable(payload));
    });
    // The main thread logs at the same time.
    worker->start();
    for (int i = 0; i < count; ++i)
        qWarning("main %d", i);
    QVERIFY(worker->wait(30000));
    delete worker;

    QTRY_COMPARE(readLog().mid(before.size()).count('\n'), 2 * count);
    const QList<QByteArray> lines = readLog().mid(before.size()).split('\n');
    int next = 0;
    for (const QByteArray &line : lines) {
        if (line.isEmpty() || line.contains(" main "))
            continue;
        // Each worker line whole, in the order emitted: "hh:mm:ss.zzz i ttt...t\r".
        QCOMPARE(line.mid(13), QByteArray::number(next) + ' ' + payload.toLatin1() + '\r');
        ++next;
    }
    QCOMPARE(next, count);
}

int main(int argc, char **argv)
{
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    FolvaneApplication app(argc, argv);
    TestDebugListener test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_debuglistener.moc"
