// The Debian packages: built by cpack from this build tree into a temporary folder, checked with the
// archive's own tools, unpacked with dpkg -x into a temporary root, and the client of that root
// started in a real window against the emulator of the other package.

#include "support/storeemulator.h"

#include "folvaneconfig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Result of one external command: its exit code and the merged output that every check prints when
// it fails.
struct Run
{
    // Stays -1 when the program timed out, could not start or crashed, so any check for 0 fails in
    // each of those cases.
    int exitCode = -1;
    QString output; // standard output and error, merged
};

// Starts a program, waits up to timeoutMs (two minutes by default) and returns its exit code and
// merged output. A program that does not finish in time is killed, and its result carries -1 and a
// message in place of its output.
Run run(const QString &program, const QStringList &arguments, int timeoutMs = 120000)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    Run result;
    // waitForFinished also returns false when the program cannot be started, so a missing tool
    // ends here too, with errorString giving the cause.
    if (!process.waitForFinished(timeoutMs)) {
        result.output = QStringLiteral("%1 did not finish: %2").arg(program, process.errorString());
        // Killing and then waiting reaps the child before the QProcess is destroyed at the end of
        // the function.
        process.kill();
        process.waitForFinished();
        return result;
    }
    // A crash yields -1 rather than whatever exitCode holds, so a crashed tool never passes as a
    // success.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.output = QString::fromLocal8Bit(process.readAll());
    return result;
}

// Compiled in at build time; it must match both the file names cpack writes and the client's
// --version output.
const QString Version = QStringLiteral(FOLVANE_VERSION);

} // namespace

class TestPackage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void contents_data();
    void contents();
    void control_data();
    void control();
    void lintian();
    void desktopMetadata();
    void commandLine();
    void clientRunsFromThePackage();

private:
    // Path of a .deb that cpack wrote, e.g. name "folvane" with Version 1.2.3 gives
    // out/folvane_1.2.3_amd64.deb inside the work folder; only the amd64 name is looked for.
    QString package(const QString &name) const
    {
        return m_work.filePath(QStringLiteral("out/%1_%2_amd64.deb").arg(name, Version));
    }
    // Maps an absolute path of the installed system into the unpacked root, so path must begin
    // with "/": "/usr/bin/folvane" becomes root/usr/bin/folvane.
    QString root(const QString &path) const { return m_work.filePath(QStringLiteral("root") + path); }

    // Holds out/ and root/ for the whole test case and is removed together with the test object.
    QTemporaryDir m_work;
};

// Runs before every other slot. All later tests read the .deb files in out/ or the files unpacked
// into root/, so a failure here skips them all.
void TestPackage::initTestCase()
{
    QVERIFY(m_work.isValid());
    const Run cpack =
        run(QStringLiteral(FOLVANE_CPACK_COMMAND),
            {"-G", "DEB", "--config", FOLVANE_CPACK_CONFIG, "-B", m_work.filePath("out")}, 600000);
    QVERIFY2(cpack.exitCode == 0, qPrintable(cpack.output));
    // Both packages are unpacked into the same root, so the client and the store binaries sit side
    // by side as they would on one installed system.
    for (const QString &name : {QStringLiteral("folvane"), QStringLiteral("folvane-store")}) {
        QVERIFY2(QFileInfo::exists(package(name)), qPrintable(package(name) + "\n" + cpack.output));
        const Run unpack = run("dpkg", {"-x", package(name), m_work.filePath("root")});
        QVERIFY2(unpack.exitCode == 0, qPrintable(unpack.output));
    }
}

// Adds one row per path: present for the files each package must ship, absent for files that must
// not reach the client's package.
void TestPackage::contents_data()
{
    QTest::addColumn<QString>("package");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("present");

    const QStringList client{"/usr/bin/folvane",
                             "/usr/lib/folvane/folvane-render-worker",
                             "/usr/share/folvane/translations/Folvane_ru.qm",
                             "/usr/share/folvane/Folvane.chm",
                             "/usr/share/folvane/Folvane.html",
                             "/usr/share/applications/folvane.desktop",
                             "/usr/share/icons/hicolor/16x16/apps/folvane.png",
                             "/usr/share/icons/hicolor/48x48/apps/folvane.png",
                             "/usr/share/icons/hicolor/256x256/apps/folvane.png",
                             "/usr/share/metainfo/com.ombri.folvane.metainfo.xml",
                             "/usr/share/man/man1/folvane.1.gz",
                             "/usr/share/doc/folvane/copyright",
                             "/usr/share/doc/folvane/changelog.gz"};
    for (const QString &path : client)
        QTest::newRow(qPrintable("folvane: " + path)) << "folvane" << path << true;
    const QStringList store{"/usr/bin/folvane-store",
                            "/usr/share/man/man1/folvane-store.1.gz",
                            "/usr/share/folvane-store/samples/catalogue.json",
                            "/usr/share/folvane-store/samples/portrait.pdf",
                            "/usr/share/doc/folvane-store/copyright",
                            "/usr/share/doc/folvane-store/changelog.gz"};
    for (const QString &path : store)
        QTest::newRow(qPrintable("folvane-store: " + path)) << "folvane-store" << path << true;
    // The client's package carries no test server and no build-tree leftovers.
    const QStringList absent{"/usr/bin/folvane-store",  "/usr/bin/Folvane_ru.qm",
                             "/usr/bin/Folvane.chm",    "/usr/bin/folvane-viewer",
                             "/usr/bin/folvane-render", "/usr/bin/folvane-render-worker"};
    for (const QString &path : absent)
        QTest::newRow(qPrintable("folvane without " + path)) << "folvane" << path << false;
}

// Lists the package with dpkg-deb --contents and looks for the path at the end of some line. The
// path is escaped, so a dot in a file name matches only a dot.
void TestPackage::contents()
{
    QFETCH(QString, package);
    QFETCH(QString, path);
    QFETCH(bool, present);
    const Run listing = run("dpkg-deb", {"--contents", this->package(package)});
    QCOMPARE(listing.exitCode, 0);
    // Lines end in "./usr/bin/folvane" (or "... -> target" for links).
    const QRegularExpression line(QStringLiteral(" \\.%1( -> .*)?$").arg(QRegularExpression::escape(path)),
                                  QRegularExpression::MultilineOption);
    // The pattern needs either the end of a line or " -> " right after the path, so a prefix does
    // not count: /usr/bin/folvane does not match the line for ./usr/bin/folvane-store.
    QVERIFY2(line.match(listing.output).hasMatch() == present, qPrintable(listing.output));
}

// Each row names a control field and the texts it must and must not contain. Matching is by
// substring, so "libc6 (>=" only asks that some version bound on libc6 is present.
void TestPackage::control_data()
{
    QTest::addColumn<QString>("package");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QStringList>("contains");
    QTest::addColumn<QStringList>("lacks");

    QTest::newRow("folvane Version") << "folvane"
                                     << "Version" << QStringList{Version} << QStringList{};
    // Linked libraries come from dpkg-shlibdeps; the image-format plug-in is loaded at run time.
    QTest::newRow("folvane Depends") << "folvane"
                                     << "Depends"
                                     << QStringList{"libqt5webkit5",  "libqt5widgets5",
                                                    "libpoppler-cpp", "libqt5keychain1",
                                                    "libc6 (>=",      "qt5-image-formats-plugins"}
                                     << QStringList{"libsqlite3", "folvane-store"};
    QTest::newRow("folvane Recommends")
        << "folvane"
        << "Recommends" << QStringList{"gnome-keyring", "cups"} << QStringList{};
    QTest::newRow("folvane-store Depends")
        << "folvane-store"
        << "Depends" << QStringList{"libqpdf", "libsqlite3", "libssl3", "libpoppler-cpp"}
        << QStringList{"libqt5webkit5", "libqt5widgets5"};
}

void TestPackage::control()
{
    QFETCH(QString, package);
    QFETCH(QString, field);
    QFETCH(QStringList, contains);
    QFETCH(QStringList, lacks);
    // A field the package lacks gives empty output, which fails every contains check and passes
    // every lacks check.
    const Run value = run("dpkg-deb", {"--field", this->package(package), field});
    QCOMPARE(value.exitCode, 0);
    for (const QString &text : contains)
        QVERIFY2(value.output.contains(text), qPrintable(text + " not in: " + value.output));
    for (const QString &text : lacks)
        QVERIFY2(!value.output.contains(text), qPrintable(text + " in: " + value.output));
}

// Both packages go through one lintian run with five minutes allowed; a display limit of 0 lifts
// the cap on repeated tags, so the log is complete.
void TestPackage::lintian()
{
    // Errors fail; warnings and notes are shown for the record.
    const Run lintian =
        run("lintian",
            {"--fail-on", "error", "--tag-display-limit", "0", package("folvane"), package("folvane-store")},
            300000);
    // qInfo keeps the findings visible even when the test passes.
    if (!lintian.output.isEmpty())
        qInfo("%s", qPrintable(lintian.output));
    QVERIFY2(lintian.exitCode == 0, qPrintable(lintian.output));
    // Checked besides the exit code, so any line tagged as an error fails the test even when
    // lintian exits with 0.
    QVERIFY2(!lintian.output.contains(
                 QRegularExpression(QStringLiteral("^E: "), QRegularExpression::MultilineOption)),
             qPrintable(lintian.output));
}

// Validates the unpacked desktop entry and AppStream metadata with the standard tools.
// desktop-file-validate must also print nothing, so its warnings fail the test; appstreamcli only
// has to exit with 0, and --no-net keeps it offline.
void TestPackage::desktopMetadata()
{
    const Run desktop = run("desktop-file-validate", {root("/usr/share/applications/folvane.desktop")});
    QVERIFY2(desktop.exitCode == 0 && desktop.output.isEmpty(), qPrintable(desktop.output));
    const Run appstream = run(
        "appstreamcli", {"validate", "--no-net", root("/usr/share/metainfo/com.ombri.folvane.metainfo.xml")});
    QVERIFY2(appstream.exitCode == 0, qPrintable(appstream.output));
}

// Runs the unpacked binary, not the build tree's, so it proves that the installed client starts
// from its installed place. --version is compared exactly, while --help and an unknown option are
// compared by prefix, and the unknown option must exit with 2.
void TestPackage::commandLine()
{
    const Run version = run(root("/usr/bin/folvane"), {"--version"});
    QCOMPARE(version.exitCode, 0);
    QCOMPARE(version.output, QStringLiteral("Folvane %1\n").arg(Version));
    const Run help = run(root("/usr/bin/folvane"), {"--help"});
    QCOMPARE(help.exitCode, 0);
    QVERIFY2(help.output.startsWith("Usage: folvane [-uri URL | LINK | FILE]\n"), qPrintable(help.output));
    const Run wrong = run(root("/usr/bin/folvane"), {"--no-such-option"});
    QCOMPARE(wrong.exitCode, 2);
    QVERIFY2(wrong.output.startsWith("folvane: Unknown option 'no-such-option'."), qPrintable(wrong.output));
}

// The store emulator runs the packaged folvane-store with the packaged sample documents, and the
// packaged client opens the emulator's reading page in a window. The test passes when the client
// has reported the first page as displayed and then exits normally with 0 after terminate().
void TestPackage::clientRunsFromThePackage()
{
    // The emulator of the store package with its sample documents.
    StoreEmulator store(QStringList(), root("/usr/share/folvane-store/samples"));
    // Swaps in the unpacked server binary, so it is the package's server that answers.
    store.setProgram(root("/usr/bin/folvane-store"));
    QVERIFY2(store.start(), qPrintable(store.errorString()));

    // A user of our own, who chose Russian earlier.
    QTemporaryDir home;
    QVERIFY(home.isValid());
    // A fresh home keeps the real user's settings out of the run; the XDG variables below all
    // point into it.
    for (const char *folder : {"config/OMBRI", "cache", "data", "runtime"})
        QVERIFY(QDir(home.path()).mkpath(QString::fromLatin1(folder)));
    // Owner-only access (0700), the permissions Qt expects of an XDG runtime directory.
    QVERIFY(QFile::setPermissions(home.filePath("runtime"),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    {
        // The block closes the file, so the settings are on disk before the client starts.
        QFile ini(home.filePath("config/OMBRI/Folvane.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        // The key sits in group [2.4] as Language/locale (QSettings writes "/" in INI keys as a
        // backslash), so the client starts in Russian with no user action.
        ini.write("[2.4]\nLanguage\\locale=ru\n");
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM")); // the real window, on the test's Xvfb display
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath("config"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath("cache"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath("data"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath("runtime"));
    // Points the client at the emulator's address and at the emulator's CA file for its
    // certificate.
    env.insert(QStringLiteral("FOLVANE_STORE_URL"), store.baseUrl().toString());
    env.insert(QStringLiteral("FOLVANE_CA_FILE"), store.caFile());
    // Turns on the debug category whose message, naming the loaded catalogue, the test waits for
    // below.
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("folvane.translations.debug=true"));

    QProcess client;
    client.setProcessEnvironment(env);
    client.setProcessChannelMode(QProcess::MergedChannels);
    // Unlike run(), the client is started without waiting, so the test can read its output while
    // it runs.
    client.start(root("/usr/bin/folvane"), {"-uri", store.readingPageUrl("portrait").toString()});
    QVERIFY(client.waitForStarted());
    QByteArray output;
    // readAll drains the channel, so each call appends to output and returns everything read so
    // far.
    const auto clientOutput = [&client, &output] {
        output += client.readAll();
        return QString::fromLocal8Bit(output);
    };

    // The interface speaks Russian with the catalogue of the installed location.
    const QString catalogue =
        QStringLiteral("catalogue Folvane_ru from %1").arg(root("/usr/share/folvane/translations"));
    // Ends when the catalogue line appears or the client exits, whichever comes first; the check
    // after it tells the two apart. The expected path lies under root, so a catalogue loaded from
    // anywhere else does not match.
    QTRY_VERIFY2_WITH_TIMEOUT(clientOutput().contains(catalogue) || client.state() != QProcess::Running,
                              qPrintable(clientOutput()), 60000);
    QVERIFY2(clientOutput().contains(catalogue), qPrintable(clientOutput()));

    // The store's reading page is shown with its document: the viewer reports the first page as
    // displayed only after it rendered and showed it.
    QTRY_VERIFY2_WITH_TIMEOUT(
        !store.requests(QStringLiteral("/documents/portrait/page/1/display/statistics"), "POST").isEmpty() ||
            client.state() != QProcess::Running,
        qPrintable(clientOutput()), 120000);
    // Rules out that the wait above ended only because the client quit.
    QCOMPARE(client.state(), QProcess::Running);
    // The reading page itself must have been fetched as well.
    QVERIFY(!store.requests(QStringLiteral("/read/portrait"), "GET").isEmpty());

    // Ends like a desktop session ends it.
    client.terminate();
    // terminate() asks the client to quit rather than killing it; within a minute it must exit
    // normally with code 0.
    QVERIFY2(client.waitForFinished(60000), qPrintable(clientOutput()));
    QCOMPARE(client.exitStatus(), QProcess::NormalExit);
    QVERIFY2(client.exitCode() == 0, qPrintable(clientOutput()));
}

// The test process needs no GUI of its own; only the client process opens a window.
QTEST_GUILESS_MAIN(TestPackage)
#include "tst_package.moc"
