// The client as a user runs it, a separate process against the store emulator: a page whose
// rendering never ends does not keep the client from quitting.
#include "document/service/renderpool.h"
#include "support/storeemulator.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class TestClientQuit : public QObject
{
    Q_OBJECT

private slots:
    void quitsWhileAPageNeverFinishesRendering();
};

void TestClientQuit::quitsWhileAPageNeverFinishesRendering()
{
    const QString client = QStringLiteral(FOLVANE_BINARY_DIR "/bin/folvane");
    QVERIFY2(QFileInfo::exists(client), qPrintable(client));
    // The page's tiling pattern has cells of 0.001 pt: the engine does not come back from it.
    StoreEmulator store(QStringList(), QStringLiteral(FOLVANE_FIXTURES_DIR "/hostile"));
    QVERIFY2(store.start(), qPrintable(store.errorString()));
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QVERIFY(QDir(home.path()).mkdir(QStringLiteral("runtime")));
    QVERIFY(QFile::setPermissions(home.filePath(QStringLiteral("runtime")),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("runtime")));
    env.insert(QStringLiteral("FOLVANE_STORE_URL"), QString::fromLatin1(store.baseUrl().toEncoded()));
    env.insert(QStringLiteral("FOLVANE_CA_FILE"), store.caFile());
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("folvane.render.debug=true"));
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(client, {QStringLiteral("-uri"), store.readingPageUrl(QStringLiteral("stuck")).toString()});
    QVERIFY(process.waitForStarted());
    QString output;
    auto readOutput = [&] {
        output += QString::fromLocal8Bit(process.readAll());
        return output;
    };
    // The reading page embeds the viewer, which has handed the page to a rendering worker.
    QTRY_VERIFY2_WITH_TIMEOUT(readOutput().contains(QStringLiteral("rendering started")), qPrintable(output),
                              90000);
    QElapsedTimer sinceRenderingStarted;
    sinceRenderingStarted.start();
    QCOMPARE(process.state(), QProcess::Running);

    // SIGTERM closes the window as the Exit action does; the process ends without waiting for the
    // worker: well before the rendering limit would give the page up (a client that waited for the
    // worker would end only then, or never).
    const int limitMs = RenderPool::DefaultTimeLimitMs;
    process.terminate();
    QVERIFY2(process.waitForFinished(limitMs / 2), qPrintable(readOutput()));
    const qint64 quitMs = sinceRenderingStarted.elapsed();
    qInfo() << "client ended" << quitMs << "ms after its page began rendering";
    readOutput();
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QVERIFY2(process.exitCode() == 0, qPrintable(output));
    QVERIFY2(quitMs < limitMs / 2, qPrintable(QString::number(quitMs)));
    // The page was still rendering when the client ended: the limit never gave it up.
    QVERIFY2(!output.contains(QStringLiteral("took longer than")), qPrintable(output));
}

QTEST_GUILESS_MAIN(TestClientQuit)
#include "tst_clientquit.moc"
