// The command line: help, version and mistakes; the start list from "-uri URL", a URL-list file, or
// a link as the only argument.

#include "app/commandline.h"
#include "app/folvaneapplication.h"

#include "folvaneconfig.h"

#include <QTemporaryDir>
#include <QtTest>

// Lets the Action enum serve as a QTest data column and be compared with QCOMPARE.
Q_DECLARE_METATYPE(CommandLine::Action)

class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void startUrls_data();
    void startUrls();
};

// Rows pin down that "-uri" consumes the next argument whatever it looks like, so "-uri --help"
// runs with "--help" as its URL instead of showing help.
void TestCommandLine::parse_data()
{
    QTest::addColumn<QStringList>("arguments"); // after the program name
    QTest::addColumn<CommandLine::Action>("action");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("output"); // texts standard output must contain
    QTest::addColumn<QString>("errors");     // standard error, exactly
    QTest::addColumn<QStringList>("startUrls");

    using Action = CommandLine::Action;
    // Pieces of the help text are checked one by one with contains(), so the layout between them
    // may change.
    const QStringList help{"Usage: folvane [-uri URL | LINK | FILE]",
                           "  -uri URL ",
                           "  LINK ",
                           "  FILE ",
                           "-h, --help",
                           "-v, --version",
                           "FOLVANE_STORE_URL",
                           "FOLVANE_CA_FILE",
                           "QT_LOGGING_RULES"};
    const QStringList version{QStringLiteral("Folvane " FOLVANE_VERSION "\n")};
    const QString unknown = "folvane: Unknown option 'bogus'.\nTry 'folvane --help' for more information.\n";

    QTest::newRow("--help") << QStringList{"--help"} << Action::ShowHelp << 0 << help << QString()
                            << QStringList{};
    QTest::newRow("-h with a link") << QStringList{"-h", "https://localhost/x"} << Action::ShowHelp << 0
                                    << help << QString() << QStringList{};
    QTest::newRow("--version") << QStringList{"--version"} << Action::ShowVersion << 0 << version << QString()
                               << QStringList{};
    QTest::newRow("-v") << QStringList{"-v"} << Action::ShowVersion << 0 << version << QString()
                        << QStringList{};
    // An unknown option fails with exit code 2 even after a valid -uri, and the start list is then
    // empty.
    QTest::newRow("unknown option") << QStringList{"--bogus"} << Action::Fail << 2 << QStringList{} << unknown
                                    << QStringList{};
    QTest::newRow("unknown option with -uri")
        << QStringList{"-uri", "https://localhost/x", "-bogus"} << Action::Fail << 2 << QStringList{}
        << unknown << QStringList{};
    // A lone -uri still runs with an empty start list, the start page, and warns on standard
    // error.
    QTest::newRow("-uri without a value: the start page")
        << QStringList{"-uri"} << Action::Run << 0 << QStringList{}
        << "folvane: -uri without a URL: opening the start page\n"
        << QStringList{};
    // A trailing -uri after a valid one gives no warning and keeps the earlier URL.
    QTest::newRow("a later -uri without a value")
        << QStringList{"-uri", "https://localhost/a", "-uri"} << Action::Run << 0 << QStringList{}
        << QString() << QStringList{"https://localhost/a"};
    QTest::newRow("-uri -uri: the second is the value") << QStringList{"-uri", "-uri"} << Action::Run << 0
                                                        << QStringList{} << QString() << QStringList{"-uri"};
    QTest::newRow("-uri --help: a value, not help") << QStringList{"-uri", "--help"} << Action::Run << 0
                                                    << QStringList{} << QString() << QStringList{"--help"};
    QTest::newRow("--uri=") << QStringList{"--uri=https://localhost/b"} << Action::Run << 0 << QStringList{}
                            << QString() << QStringList{"https://localhost/b"};
    // Qt's own options such as -platform and -reverse pass without error, and a link after them
    // still reaches the start list.
    QTest::newRow("Qt options pass") << QStringList{"-platform", "offscreen", "-reverse",
                                                    "https://localhost/c"}
                                     << Action::Run << 0 << QStringList{} << QString()
                                     << QStringList{"https://localhost/c"};
}

void TestCommandLine::parse()
{
    QFETCH(QStringList, arguments);
    QFETCH(CommandLine::Action, action);
    QFETCH(int, exitCode);
    QFETCH(QStringList, output);
    QFETCH(QString, errors);
    QFETCH(QStringList, startUrls);

    // The rows leave out the program name; it is put back here so that parse sees a whole argument
    // list.
    arguments.prepend("/usr/bin/folvane");
    const CommandLine commandLine = CommandLine::parse(arguments);
    QCOMPARE(commandLine.action(), action);
    QCOMPARE(commandLine.exitCode(), exitCode);
    for (const QString &text : output)
        QVERIFY2(commandLine.output().contains(text), qPrintable(text));
    // With no expected texts the output must be empty, not merely free of the unchecked texts.
    if (output.isEmpty())
        QCOMPARE(commandLine.output(), QString());
    QCOMPARE(commandLine.errors(), errors);
    QStringList urls;
    for (const QUrl &url : commandLine.startUrls())
        urls << url.toString();
    QCOMPARE(urls, startUrls);
}

// Rows show that a lone link counts only with an http or https scheme, and that a list file, when
// first, wins over later arguments.
void TestCommandLine::startUrls_data()
{
    QTest::addColumn<QStringList>("arguments"); // after the program name; LIST names the list file
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("nothing") << QStringList{} << QStringList{};
    QTest::newRow("-uri") << QStringList{"-uri", "https://localhost:8443/read/x"}
                          << QStringList{"https://localhost:8443/read/x"};
    QTest::newRow("-uri last") << QStringList{"-uri"} << QStringList{};
    QTest::newRow("https link alone") << QStringList{"https://localhost:8443/read/portrait?a=1"}
                                      << QStringList{"https://localhost:8443/read/portrait?a=1"};
    QTest::newRow("http link alone") << QStringList{"HTTP://127.0.0.1:8080/"}
                                     << QStringList{"http://127.0.0.1:8080/"};
    QTest::newRow("list file") << QStringList{"LIST"}
                               << QStringList{"https://localhost/a", "https://localhost/b"};
    QTest::newRow("list file, more arguments") << QStringList{"LIST", "https://localhost/c"}
                                               << QStringList{"https://localhost/a", "https://localhost/b"};
    // A link is taken only as the sole argument; followed by another argument it is read as a file
    // name, and since no such file exists the list is empty.
    QTest::newRow("link with more arguments: a file name")
        << QStringList{"https://localhost/c", "x"} << QStringList{};
    QTest::newRow("other scheme: a file name") << QStringList{"mailto:someone@localhost"} << QStringList{};
}

void TestCommandLine::startUrls()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, expected);
    // The file has a blank line and surrounding spaces, which the expected lists show are skipped
    // and trimmed.
    QTemporaryDir folder;
    const QString list = folder.filePath("urls.txt");
    QFile file(list);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("https://localhost/a\n\n  https://localhost/b  \n");
    file.close();
    // Only an argument that is exactly LIST is replaced with the file's path, because the
    // temporary folder differs on every run.
    arguments.replaceInStrings(QRegularExpression("^LIST$"), list);
    arguments.prepend("folvane");

    QStringList urls;
    // Calls the static startUrls directly, so no application object is built and the GUI-less test
    // main suffices.
    for (const QUrl &url : FolvaneApplication::startUrls(arguments))
        urls << url.toString();
    QCOMPARE(urls, expected);
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
