// The folvane-viewer harness as a user runs it: a separate process against the store emulator.
#include "document/service/renderpool.h"
#include "support/storeemulator.h"

#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class TestViewerHarness : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void screenshotOfAPage();
    void firstPageWithoutPageCount();
    void firstPageFetchedAheadOnce_data();
    void firstPageFetchedAheadOnce();
    void failedPageExitsNonZero();
    void refusesABadUrl();
    void quitsWithARenderingThatNeverEnds_data();
    void quitsWithARenderingThatNeverEnds();

private:
    QProcessEnvironment environment() const;
    int run(const QStringList &arguments, QString *output);

    StoreEmulator m_store;
    QTemporaryDir m_home;
    QString m_executable;
};

void TestViewerHarness::initTestCase()
{
    m_executable = QStringLiteral(FOLVANE_BINARY_DIR "/bin/folvane-viewer");
    QVERIFY2(QFileInfo::exists(m_executable), qPrintable(m_executable));
    QVERIFY(m_home.isValid());
    QVERIFY2(m_store.start(), qPrintable(m_store.errorString()));
}

QProcessEnvironment TestViewerHarness::environment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("FOLVANE_CA_FILE"), m_store.caFile());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Private settings, cache and cookies.
    environment.insert(QStringLiteral("HOME"), m_home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), m_home.filePath(QStringLiteral("cache")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data")));
    return environment;
}

int TestViewerHarness::run(const QStringList &arguments, QString *output)
{
    QProcess process;
    process.setProcessEnvironment(environment());
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(m_executable, arguments);
    if (!process.waitForFinished(90000)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    *output = QString::fromLocal8Bit(process.readAll());
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

void TestViewerHarness::screenshotOfAPage()
{
    // Kept in the build folder, out of the repository, for a look at what the reader sees.
    const QString file = QStringLiteral(FOLVANE_BINARY_DIR "/tests/folvane-viewer-mixed-page-3.png");
    QFile::remove(file);
    QString output;
    const int code = run(
        {m_store.documentUrl("mixed").toString(), "--page", "3", "--pages-count", "4", "--screenshot", file},
        &output);
    QVERIFY2(code == 0, qPrintable(output));
    QVERIFY2(output.contains(QStringLiteral("page 3 saved to")), qPrintable(output));
    const QImage shot(file);
    QVERIFY(!shot.isNull());
    QCOMPARE(shot.size(), QSize(1000, 760));
    // The page (white paper with black text) is in the picture, not only the grey background.
    int white = 0;
    int dark = 0;
    for (int y = 100; y < shot.height(); y += 4) {
        for (int x = 400; x < shot.width(); x += 4) {
            const QColor c = shot.pixelColor(x, y);
            white += c.lightness() > 250;
            dark += c.lightness() < 60;
        }
    }
    QVERIFY2(white > 5000, qPrintable(QString::number(white)));
    QVERIFY2(dark > 10, qPrintable(QString::number(dark)));
}

void TestViewerHarness::firstPageWithoutPageCount()
{
    QTemporaryDir out;
    QString output;
    const int code =
        run({m_store.documentUrl("long").toString(), "--page", "7", "--screenshot", out.filePath("shot.png")},
            &output);
    QVERIFY2(code == 0, qPrintable(output));
    QVERIFY2(output.contains(QStringLiteral("page 7 saved to")), qPrintable(output));
}

void TestViewerHarness::firstPageFetchedAheadOnce_data()
{
    QTest::addColumn<int>("faultStatus");
    QTest::addColumn<int>("faultDelayMs");
    QTest::addColumn<int>("expectedGets");

    // The early download and the viewer's own request end in one download of the page, whether the
    // viewer finds the PDF in the store or has to wait for it; a failed early download is fetched
    // again by the viewer instead of failing the page.
    QTest::newRow("plain") << 0 << 0 << 1;
    QTest::newRow("slow early download") << 0 << 1500 << 1;
    QTest::newRow("failed early download") << 500 << 0 << 2;
}

void TestViewerHarness::firstPageFetchedAheadOnce()
{
    QFETCH(int, faultStatus);
    QFETCH(int, faultDelayMs);
    QFETCH(int, expectedGets);

    const QString page = QStringLiteral("/documents/long/page/5/display");
    QVERIFY(m_store.clearRequestLog());
    if (faultStatus)
        QVERIFY(m_store.addFault(StoreFault::status(page, faultStatus, 1)));
    if (faultDelayMs)
        QVERIFY(m_store.addFault(StoreFault::delay(page, faultDelayMs, 1)));
    QTemporaryDir out;
    QString output;
    const int code = run({m_store.documentUrl("long").toString(), "--page", "5", "--pages-count", "40",
                          "--screenshot", out.filePath("shot.png")},
                         &output);
    QVERIFY(m_store.clearFaults());
    QVERIFY2(code == 0, qPrintable(output));
    QVERIFY2(output.contains(QStringLiteral("page 5 saved to")), qPrintable(output));
    QCOMPARE(m_store.requests(page, "GET").size(), expectedGets);
}

void TestViewerHarness::failedPageExitsNonZero()
{
    QVERIFY(m_store.addFault(StoreFault::status("/documents/portrait/page/\\d+/display", 500)));
    QTemporaryDir out;
    QString output;
    const int code =
        run({m_store.documentUrl("portrait").toString(), "--screenshot", out.filePath("shot.png")}, &output);
    QVERIFY(m_store.clearFaults());
    QCOMPARE(code, 1);
    QVERIFY2(output.contains(
                 QStringLiteral("page 1 failed: Error loading page Server replied: Internal Server Error")),
             qPrintable(output));
    QVERIFY(!QFileInfo::exists(out.filePath("shot.png")));
}

void TestViewerHarness::refusesABadUrl()
{
    QString output;
    QCOMPARE(run({"not a url at all", "extra"}, &output), 2);
    QVERIFY(output.contains(QStringLiteral("document URL")));
}

void TestViewerHarness::quitsWithARenderingThatNeverEnds_data()
{
    QTest::addColumn<QString>("timeLimit");
    QTest::addColumn<bool>("givenUp");
    QTest::newRow("given up after a time limit of 1 s") << "1" << true;
    QTest::newRow("still rendering, the default time limit") << QString() << false;
}

void TestViewerHarness::quitsWithARenderingThatNeverEnds()
{
    QFETCH(QString, timeLimit);
    QFETCH(bool, givenUp);

    // The page's tiling pattern has cells of 0.001 pt: the engine does not come back from it.
    StoreEmulator hostile(QStringList(), QStringLiteral(FOLVANE_FIXTURES_DIR "/hostile"));
    QVERIFY2(hostile.start(), qPrintable(hostile.errorString()));
    QProcess process;
    QProcessEnvironment env = environment();
    env.insert(QStringLiteral("FOLVANE_CA_FILE"), hostile.caFile());
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("folvane.render.debug=true"));
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    QStringList arguments{hostile.documentUrl("stuck").toString()};
    if (!timeLimit.isEmpty())
        arguments << QStringLiteral("--render-time-limit") << timeLimit;
    process.start(m_executable, arguments);
    QVERIFY(process.waitForStarted());
    QString output;
    auto readOutput = [&] {
        output += QString::fromLocal8Bit(process.readAll());
        return output;
    };
    if (givenUp) {
        // Reported as a failed page with the error display, while the engine still runs.
        QTRY_VERIFY_WITH_TIMEOUT(readOutput().contains(QStringLiteral(
                                     "page 1 failed: Error loading page Error: rendering the page "
                                     "took too long")),
                                 60000);
    } else {
        // A rendering worker has taken the page.
        QTRY_VERIFY_WITH_TIMEOUT(readOutput().contains(QStringLiteral("rendering started")), 60000);
    }
    QElapsedTimer sinceRenderingStarted;
    sinceRenderingStarted.start();
    QCOMPARE(process.state(), QProcess::Running);

    // Closing the window ends the process without waiting for the worker: well before the default
    // rendering limit would give the page up (a process that waited for the worker would end only
    // then, or never).
    const int limitMs = RenderPool::DefaultTimeLimitMs;
    process.terminate();
    QVERIFY2(process.waitForFinished(limitMs / 2), qPrintable(readOutput()));
    const qint64 quitMs = sinceRenderingStarted.elapsed();
    qInfo() << "process ended" << quitMs << "ms after the wait for its page ended";
    readOutput();
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QVERIFY2(process.exitCode() == 0, qPrintable(output));
    QVERIFY2(quitMs < limitMs / 2, qPrintable(QString::number(quitMs)));
    if (!givenUp) {
        // The page was still rendering when the process ended: the limit never gave it up.
        QVERIFY2(!output.contains(QStringLiteral("too long")), qPrintable(output));
    }
}

QTEST_GUILESS_MAIN(TestViewerHarness)
#include "tst_viewerharness.moc"
