#include "app/folvaneapplication.h"
#include "app/folvanesettings.h"

#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <stdexcept>

// An object whose event handler throws what the test asks for.
class Thrower : public QObject
{
    Q_OBJECT

public:
    std::function<void()> toThrow;

    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::User)
            toThrow();
        return QObject::event(event);
    }
};

namespace {

// Answers the next modal message box and reports its title and text.
void answerNextBox(QString *title, QString *text)
{
    auto *timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, title, text] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        *title = box->windowTitle();
        *text = box->text();
        box->accept();
        timer->deleteLater();
    });
    timer->start(10);
}

QString translatedError()
{
    return QCoreApplication::translate("FolvaneApplication", "Error");
}

} // namespace

// The application object itself: event errors and translation catalogues. The catalogues
// Folvane_de and Folvane_fr lie in the test's folder, which is its application folder.
class TestFolvaneApplication : public QObject
{
    Q_OBJECT

private slots:
    void notifyCatchesExceptions_data();
    void notifyCatchesExceptions();
    void outOfMemoryAsksForRoom();
    void translators();
    void listenRetriesUntilThePipeIsFree();
};

void TestFolvaneApplication::notifyCatchesExceptions_data()
{
    QTest::addColumn<bool>("stdException");
    QTest::addColumn<QString>("text");

    // The exception's text goes in as it is, even with quotes and place markers of its own.
    QTest::newRow("std::exception")
        << true
        << QStringLiteral(
               "Error \"disk \"full\" %1\" sending event \"QEvent\" to object \"thrower (Thrower)\"");
    QTest::newRow("anything else")
        << false
        << QStringLiteral("Error <unknown> sending event \"QEvent\" to object \"thrower (Thrower)\"");
}

void TestFolvaneApplication::notifyCatchesExceptions()
{
    QFETCH(bool, stdException);
    QFETCH(QString, text);

    Thrower thrower;
    thrower.setObjectName(QStringLiteral("thrower"));
    if (stdException)
        thrower.toThrow = [] { throw std::runtime_error("disk \"full\" %1"); };
    else
        thrower.toThrow = [] { throw 42; };
    QString title;
    QString shown;
    answerNextBox(&title, &shown);
    QEvent event(QEvent::User);
    // The event counts as not handled and the application goes on.
    QCOMPARE(QCoreApplication::sendEvent(&thrower, &event), false);
    QCOMPARE(title, QStringLiteral("Error"));
    QCOMPARE(shown, text);
}

void TestFolvaneApplication::outOfMemoryAsksForRoom()
{
    int calls = 0;
    FolvaneApplication *app = FolvaneApplication::instance();
    app->setOutOfMemoryHandler([&calls] { ++calls; });
    Thrower thrower;
    thrower.toThrow = [] { throw std::bad_alloc(); };
    QEvent event(QEvent::User);
    QCOMPARE(QCoreApplication::sendEvent(&thrower, &event), false);
    QCOMPARE(calls, 1);
    QVERIFY(!QApplication::activeModalWidget());
    app->setOutOfMemoryHandler(nullptr);
}

void TestFolvaneApplication::translators()
{
    FolvaneSettings settings;

    // No language set: the system's (LC_ALL=de_DE in main()).
    QCOMPARE(settings.language(), QString());
    FolvaneApplication::installTranslators(settings.language());
    QCOMPARE(translatedError(), QStringLiteral("Fehler"));

    settings.setLanguage(QStringLiteral("fr"));
    QCOMPARE(translatedError(), QStringLiteral("Erreur"));

    // Installing again (the migration and the start-up both do) must not leave a catalogue behind
    // that a later change of language cannot remove.
    FolvaneApplication::installTranslators(settings.language());
    FolvaneApplication::installTranslators(settings.language());
    settings.setLanguage(QStringLiteral("xx"));
    QCOMPARE(translatedError(), QStringLiteral("Error"));
}

void TestFolvaneApplication::listenRetriesUntilThePipeIsFree()
{
    FolvaneApplication *app = FolvaneApplication::instance();
    const QString name = FolvaneApplication::pipeServerName();
    QVERIFY(name.startsWith(qEnvironmentVariable("XDG_RUNTIME_DIR")));

    // Someone else listens on the name: no hand-off may remove their socket.
    auto *other = new QLocalServer(this);
    QVERIFY(other->listen(name));
    app->tryListenNamedPipe();
    QVERIFY(other->isListening());
    QVERIFY(QFileInfo::exists(name));

    // Once the name is free, the next retry takes it.
    delete other;
    QVERIFY(!QFileInfo::exists(name));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(name), 3 * FolvaneApplication::ListenRetryMs);

    QSignalSpy urls(app, &FolvaneApplication::incomingUrl);
    QSignalSpy activation(app, &FolvaneApplication::activationRequested);
    QLocalSocket peer;
    peer.connectToServer(name);
    QVERIFY(peer.waitForConnected(5000));
    peer.write(
        FolvaneApplication::buildHandOffMessage({QUrl("https://localhost/x"), QUrl("mailto:a@localhost")}));
    peer.disconnectFromServer();
    QTRY_COMPARE(activation.count(), 1);
    QCOMPARE(urls.count(), 1);
    QCOMPARE(urls.at(0).at(0).value<UrlArray>(), UrlArray{QUrl("https://localhost/x")});
}

int main(int argc, char **argv)
{
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    qputenv("LC_ALL", "de_DE.UTF-8");
    FolvaneApplication app(argc, argv);
    TestFolvaneApplication test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_folvaneapplication.moc"
