/*
 * Tests the single-instance hand-off with real processes that meet on a local socket named
 * OMBRI_Folvane in a private XDG runtime folder. startFirst launches the peer and waits until it
 * prints "started" and the socket file exists. Each later process gets the same environment, so it
 * finds that socket and hands its command line over. firstOutput keeps appending the first
 * process's standard output to m_firstOutput and returns it as lines; the first line is "started",
 * which is why the tests compare from the second line on. cleanup kills the first process and
 * removes the socket and the settings file, so each test and data row starts from nothing.
 */
#include "folvaneconfig.h"

#include <QDate>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

// Two real processes on the local pipe, with a private runtime folder and settings folder. The
// first instance is the hand-off peer (the shell's real code without the higher layers), which
// prints what it receives; later instances are the peer or the client binary itself.
class TestSingleInstance : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void handOff_data();
    void handOff();
    void staleSocketIsCleared();
    void clientCommandLine_data();
    void clientCommandLine();
    void clientAsFirstInstance();

private:
    QProcessEnvironment environment() const;
    QString program(const QString &name) const;
    bool startFirst();
    // The path that both test programs are expected to create and connect to, derived from the
    // private runtime folder.
    QString socketPath() const { return m_runtime.path() + QStringLiteral("/OMBRI_Folvane"); }
    QStringList firstOutput();

    QTemporaryDir m_runtime;
    QTemporaryDir m_config;
    QString m_listFile;
    // Owned by the test: created in startFirst or clientAsFirstInstance and deleted in cleanup.
    QProcess *m_first = nullptr;
    // Standard output collected so far; reading a QProcess drains it, so every read is kept here.
    QByteArray m_firstOutput;
};

void TestSingleInstance::initTestCase()
{
    QVERIFY(m_runtime.isValid());
    QVERIFY(m_config.isValid());
    // Owner-only access, as a real runtime folder has, so the socket permission check below is
    // meaningful.
    QVERIFY(QFile::setPermissions(m_runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // The peer must exist; the client binary is optional and its tests skip without it.
    QVERIFY(QFileInfo::exists(program(QStringLiteral("peer"))));

    // Three lines, one of them empty, and CR LF line ends as a Windows editor writes them.
    m_listFile = m_config.filePath(QStringLiteral("start list.txt"));
    QFile list(m_listFile);
    QVERIFY(list.open(QIODevice::WriteOnly));
    // handOff expects just two URLs from this, so the empty line is dropped and the spaces around
    // the second are trimmed.
    list.write("https://localhost:8443/read/7\r\n\r\n  http://127.0.0.1/b?x=%C3%A4  \r\n");
}

void TestSingleInstance::cleanup()
{
    if (m_first) {
        m_first->kill();
        // Waiting after the kill lets the process finish before the QProcess is deleted.
        m_first->waitForFinished();
        delete m_first;
        m_first = nullptr;
    }
    // The killed process can leave its socket file behind, as can staleSocketIsCleared's own bind.
    QFile::remove(socketPath());
    // Written by clientAsFirstInstance and removed so no other test inherits debug logging.
    QFile::remove(m_config.filePath(QStringLiteral("OMBRI/Folvane.ini")));
    m_firstOutput.clear();
}

QProcessEnvironment TestSingleInstance::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_config.path());
    // Lets the client create its window without a display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

QString TestSingleInstance::program(const QString &name) const
{
    if (name == QLatin1String("peer"))
        return QCoreApplication::applicationDirPath() + QStringLiteral("/handoffpeer");
    // FOLVANE_BIN_DIR overrides the build-tree default from folvaneconfig.h.
    const QString binDir = qEnvironmentVariable("FOLVANE_BIN_DIR", QStringLiteral(FOLVANE_BINARY_DIR "/bin"));
    return binDir + QStringLiteral("/folvane");
}

bool TestSingleInstance::startFirst()
{
    m_first = new QProcess;
    m_first->setProcessEnvironment(environment());
    // Standard error goes straight to the test's log, and standard output stays captured for
    // firstOutput.
    m_first->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_first->start(program(QStringLiteral("peer")), QStringList());
    if (!m_first->waitForStarted())
        return false;
    // Polls in 100 ms reads for up to 20 s; success needs both the "started" line and the socket
    // file.
    QDeadlineTimer deadline(20000);
    while (!firstOutput().contains(QStringLiteral("started")) && !deadline.hasExpired())
        m_first->waitForReadyRead(100);
    return firstOutput().contains(QStringLiteral("started")) && QFileInfo::exists(socketPath());
}

QStringList TestSingleInstance::firstOutput()
{
    m_firstOutput += m_first->readAllStandardOutput();
    return QString::fromUtf8(m_firstOutput).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void TestSingleInstance::handOff_data()
{
    QTest::addColumn<QString>("later");
    QTest::addColumn<QStringList>("arguments"); // "LIST" stands for the start-list file
    QTest::addColumn<QStringList>("received");

    for (const QString &later : {QStringLiteral("peer"), QStringLiteral("client")}) {
        // The prefix keeps row names unique across both programs, as in "peer: https URL" and
        // "client: https URL".
        const QByteArray tag = later.toLatin1() + ": ";
        // Returns the row by reference so the << chain fills its columns.
        const auto row = [&tag](const char *name) -> QTestData & {
            return QTest::newRow(QByteArray(tag + name).constData());
        };
        row("https URL") << later << QStringList{"-uri", "https://localhost:8443/read/1?q=%C3%A4"}
                         << QStringList{"urls https://localhost:8443/read/1?q=%C3%A4", "activate"};
        row("mailto URL only activates")
            << later << QStringList{"-uri", "mailto:someone@localhost"} << QStringList{"activate"};
        // The second argument after the list file is expected to hand nothing over.
        row("start-list file") << later << QStringList{"LIST", "ignored"}
                               << QStringList{"urls https://localhost:8443/read/7",
                                              "urls http://127.0.0.1/b?x=%C3%A4", "activate"};
    }
    QTest::newRow("peer: -uri as the last argument")
        << "peer" << QStringList{"start list.txt", "-uri"} << QStringList{"activate"};
    QTest::newRow("peer: unreadable start-list file")
        << "peer" << QStringList{"/nonexistent/list.txt"} << QStringList{"activate"};
    QTest::newRow("peer: no arguments") << "peer" << QStringList() << QStringList{"activate"};
}

void TestSingleInstance::handOff()
{
    QFETCH(QString, later);
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, received);
    if (!QFileInfo::exists(program(later)))
        QSKIP("the client binary has not been built");
    // Only a whole "LIST" element is replaced, with a path containing a space that must arrive as
    // one argument.
    arguments.replaceInStrings(QRegularExpression(QStringLiteral("^LIST$")), m_listFile);

    QVERIFY(startFirst());
    // Only this user may connect.
    QCOMPARE(QFileInfo(socketPath()).permissions() & 0x0077, QFile::Permissions());

    QProcess second;
    second.setProcessEnvironment(environment());
    second.setProcessChannelMode(QProcess::ForwardedChannels);
    second.start(program(later), arguments);
    // The later process must hand off and exit by itself with code 0 within 30 s.
    QVERIFY(second.waitForFinished(30000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);

    // The activation comes last; once it is there, everything before it is too.
    QTRY_VERIFY_WITH_TIMEOUT(firstOutput().contains(QStringLiteral("activate")), 20000);
    // mid(1) skips the "started" line.
    QCOMPARE(firstOutput().mid(1), received);
}

void TestSingleInstance::staleSocketIsCleared()
{
    // A socket file without a listener, as an instance that crashed leaves it.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    QVERIFY(fd >= 0);
    // Zeroed so sun_path stays terminated after the copy.
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(socketPath());
    qstrncpy(address.sun_path, path.constData(), sizeof(address.sun_path));
    // bind creates the socket file; closing without unlinking leaves it with no listener.
    QCOMPARE(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
    ::close(fd);
    QVERIFY(QFileInfo::exists(socketPath()));

    // The peer must still start and listen, so it has to deal with the leftover file.
    QVERIFY(startFirst());
    QProcess second;
    second.setProcessEnvironment(environment());
    second.start(program(QStringLiteral("peer")), QStringList{"-uri", "https://localhost/after-crash"});
    QVERIFY(second.waitForFinished(30000));
    QCOMPARE(second.exitCode(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(firstOutput().contains(QStringLiteral("activate")), 20000);
    QCOMPARE(firstOutput().mid(1), (QStringList{"urls https://localhost/after-crash", "activate"}));
}

void TestSingleInstance::clientCommandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("output");       // the start of standard output
    QTest::addColumn<QString>("errors");       // the start of standard error; empty: nothing there
    QTest::addColumn<QStringList>("received"); // what the running instance got from the client

    QTest::newRow("--help") << QStringList{"--help"} << 0 << "Usage: folvane [-uri URL | LINK | FILE]\n"
                            << QString() << QStringList{};
    QTest::newRow("--version") << QStringList{"--version"} << 0
                               << QStringLiteral("Folvane " FOLVANE_VERSION "\n") << QString()
                               << QStringList{};
    // An unknown option ends with code 2 and nothing handed over, even with a valid -uri after it.
    QTest::newRow("unknown option") << QStringList{"--bogus", "-uri", "https://localhost:8443/read/3"} << 2
                                    << QString()
                                    << "folvane: Unknown option 'bogus'.\nTry 'folvane --help' for more "
                                       "information.\n"
                                    << QStringList{};
    // A bare -uri still exits 0 and hands over only an activation.
    QTest::newRow("-uri without a value")
        << QStringList{"-uri"} << 0 << QString() << "folvane: -uri without a URL: opening the start page\n"
        << QStringList{"activate"};
}

void TestSingleInstance::clientCommandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, output);
    QFETCH(QString, errors);
    QFETCH(QStringList, received);
    if (!QFileInfo::exists(program(QStringLiteral("client"))))
        QSKIP("the client binary has not been built");

    // A running instance that anything the client hands over would reach.
    QVERIFY(startFirst());
    QProcess client;
    client.setProcessEnvironment(environment());
    client.start(program(QStringLiteral("client")), arguments);
    QVERIFY(client.waitForFinished(30000));
    QCOMPARE(client.exitStatus(), QProcess::NormalExit);
    QCOMPARE(client.exitCode(), exitCode);
    const QString standardOutput = QString::fromLocal8Bit(client.readAllStandardOutput());
    const QString standardError = QString::fromLocal8Bit(client.readAllStandardError());
    QVERIFY2(standardOutput.startsWith(output), qPrintable(standardOutput));
    // startsWith with an empty prefix always passes, so an empty expectation demands empty output.
    if (output.isEmpty())
        QCOMPARE(standardOutput, QString());
    if (errors.isEmpty())
        QCOMPARE(standardError, QString());
    else
        QVERIFY2(standardError.startsWith(errors), qPrintable(standardError));

    // A later hand-off comes after whatever the client handed over: once it is there, the client's
    // part is complete.
    QProcess later;
    later.setProcessEnvironment(environment());
    // Sent after the client is done, as a marker at the end of the first process's output.
    later.start(program(QStringLiteral("peer")), QStringList{"-uri", "https://localhost/later"});
    QVERIFY(later.waitForFinished(30000));
    QCOMPARE(later.exitCode(), 0);
    const QStringList laterLines{"urls https://localhost/later", "activate"};
    QTRY_VERIFY_WITH_TIMEOUT(firstOutput().contains(laterLines.first()), 20000);
    // Retries until the lines after "started" are exactly the client's expected lines followed by
    // the marker's.
    QTRY_COMPARE_WITH_TIMEOUT(firstOutput().mid(1), received + laterLines, 20000);
}

void TestSingleInstance::clientAsFirstInstance()
{
    if (!QFileInfo::exists(program(QStringLiteral("client"))))
        QSKIP("the client binary has not been built");

    // The client with its window; the commands it receives show in its hand-off log, on standard
    // error and, with the debug log switched on, in today's log file. Its start page points at a
    // closed loopback port.
    QVERIFY(QDir().mkpath(m_config.filePath(QStringLiteral("OMBRI"))));
    // Named by today's date in yyyyMMdd form, as the client is expected to name its debug log.
    const QString logFile = m_config.filePath(QStringLiteral("OMBRI/Folvane-%1.log"))
                                .arg(QDate::currentDate().toString(QStringLiteral("yyyyMMdd")));
    {
        QFile ini(m_config.filePath(QStringLiteral("OMBRI/Folvane.ini")));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        // Written before the client starts, so it reads debug output as on from its first run.
        ini.write("[2.4]\nLog\\DebugOutput=true\n");
    }
    QProcessEnvironment env = environment();
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("folvane.handoff.debug=true"));
    env.insert(QStringLiteral("FOLVANE_STORE_URL"), QStringLiteral("https://127.0.0.1:1/"));
    m_first = new QProcess;
    m_first->setProcessEnvironment(env);
    // Merged so the hand-off debug messages on standard error reach firstOutput.
    m_first->setProcessChannelMode(QProcess::MergedChannels);
    m_first->start(program(QStringLiteral("client")), QStringList());
    QVERIFY(m_first->waitForStarted());
    // startFirst is not used here; readiness means the socket file has appeared.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(socketPath()), 30000);

    QProcess second;
    second.setProcessEnvironment(environment());
    second.start(program(QStringLiteral("peer")), QStringList{"-uri", "https://localhost:8443/read/2"});
    QVERIFY(second.waitForFinished(30000));
    QCOMPARE(second.exitCode(), 0);
    // Two commands, matching the urls-then-activate pair the other tests see; the first carries
    // the one URL.
    QTRY_VERIFY_WITH_TIMEOUT(
        firstOutput().join(QLatin1Char('\n')).contains(QLatin1String("hand-off command 2")), 20000);
    QVERIFY(
        firstOutput().join(QLatin1Char('\n')).contains(QLatin1String("hand-off command 1 with 1 URL(s)")));
    // The client must survive taking the hand-off.
    QCOMPARE(m_first->state(), QProcess::Running);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(logFile), 20000);
    QFile log(logFile);
    QVERIFY(log.open(QIODevice::ReadOnly));
    // The log file is expected to hold the same message with CR LF line endings.
    QVERIFY(log.readAll().contains(" hand-off command 1 with 1 URL(s)\r\n"));
}

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
