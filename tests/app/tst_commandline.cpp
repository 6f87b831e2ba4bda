// The start list from the command line: "-uri URL", a URL-list file, or a link as the only argument.

#include "app/folvaneapplication.h"

#include <QTemporaryDir>
#include <QtTest>

class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void startUrls_data();
    void startUrls();
};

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
    QTest::newRow("link with more arguments: a file name")
        << QStringList{"https://localhost/c", "x"} << QStringList{};
    QTest::newRow("other scheme: a file name") << QStringList{"mailto:someone@localhost"} << QStringList{};
}

void TestCommandLine::startUrls()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, expected);
    QTemporaryDir folder;
    const QString list = folder.filePath("urls.txt");
    QFile file(list);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("https://localhost/a\n\n  https://localhost/b  \n");
    file.close();
    arguments.replaceInStrings(QRegularExpression("^LIST$"), list);
    arguments.prepend("folvane");

    QStringList urls;
    for (const QUrl &url : FolvaneApplication::startUrls(arguments))
        urls << url.toString();
    QCOMPARE(urls, expected);
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
