/*
 * Builds the application object. The constructor puts the application folder on the plug-in path
 * and applies the program's identity. notify() turns exceptions that escape event delivery into an
 * error dialog or a call to the out-of-memory handler. The static translation helpers load,
 * install and remove two catalogues whose ownership the object keeps in two pointers; they reach
 * that state through instance(), so they do nothing before the object exists. The URL helpers keep
 * only http and https links.
 */
#include "app/folvaneapplication.h"

#include "app/applicationidentity.h"
#include "app/installedfiles.h"

#include <QLibraryInfo>
#include <QLocalServer>
#include <QLocale>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QTranslator>

#include <cxxabi.h>

#include <cstdlib>
#include <exception>
#include <memory>
#include <new>
#include <typeinfo>

Q_LOGGING_CATEGORY(lcTranslations, "folvane.translations", QtInfoMsg)

namespace {

QString typeName(const std::type_info &type)
{
    int status = 0;
    // __cxa_demangle returns a malloc'd buffer, hence free as the deleter; when status is not 0
    // the raw mangled name is shown instead.
    std::unique_ptr<char, decltype(&std::free)> demangled(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
    return QString::fromLatin1(status == 0 && demangled ? demangled.get() : type.name());
}

void showEventError(const QString &text)
{
    QMessageBox::critical(nullptr, FolvaneApplication::tr("Error"), text, QMessageBox::Ok);
}

// Loads a catalogue from the first folder that has it; null when none has.
QTranslator *loadTranslator(const QString &name, const QStringList &folders)
{
    // Parented to the application, so a catalogue that is never removed is still freed with it.
    auto *translator = new QTranslator(QCoreApplication::instance());
    for (const QString &folder : folders) {
        if (translator->load(name, folder)) {
            qCDebug(lcTranslations, "catalogue %s from %s", qUtf8Printable(name), qUtf8Printable(folder));
            return translator;
        }
    }
    qCDebug(lcTranslations, "no catalogue %s", qUtf8Printable(name));
    delete translator;
    return nullptr;
}
void registerTypes()
{
    registerUrlArrayMetaType();
}
// Runs registerTypes during static initialization, before main(), so UrlArray can travel through
// queued signals such as incomingUrl.
Q_CONSTRUCTOR_FUNCTION(registerTypes)
} // namespace

FolvaneApplication::FolvaneApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    // Qt's own plug-in folders stay: without them the image-format and print-support plug-ins are
    // gone. The application folder comes on top.
    addLibraryPath(applicationDirPath());

    ApplicationIdentity::apply();
}

FolvaneApplication::~FolvaneApplication()
{
    if (m_localServer) {
        m_localServer->close();
        delete m_localServer;
        m_localServer = nullptr;
    }
    removeTranslators();
}

bool FolvaneApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::bad_alloc &) {
        // Out of memory shows no dialog; the handler frees what it can, and the event counts as
        // unhandled.
        if (m_outOfMemoryHandler)
            m_outOfMemoryHandler();
        return false;
    } catch (const std::exception &e) {
        // Names the exception, the event's and the receiver's dynamic types and the receiver's
        // object name; the event loop goes on after the dialog.
        showEventError(QStringLiteral("Error \"%1\" sending event \"%2\" to object \"%3 (%4)\"")
                           .arg(QString::fromLocal8Bit(e.what()), typeName(typeid(*event)),
                                QString::fromLocal8Bit(receiver->objectName().toLocal8Bit()),
                                typeName(typeid(*receiver))));
        return false;
    } catch (...) {
        showEventError(QStringLiteral("Error <unknown> sending event \"%1\" to object \"%2 (%3)\"")
                           .arg(typeName(typeid(*event)),
                                QString::fromLocal8Bit(receiver->objectName().toLocal8Bit()),
                                typeName(typeid(*receiver))));
        return false;
    }
}

FolvaneApplication *FolvaneApplication::instance()
{
    return qobject_cast<FolvaneApplication *>(QCoreApplication::instance());
}

void FolvaneApplication::setOutOfMemoryHandler(std::function<void()> handler)
{
    m_outOfMemoryHandler = std::move(handler);
}

void FolvaneApplication::installTranslators(const QString &code)
{
    FolvaneApplication *app = instance();
    // No FolvaneApplication behind the application object means no catalogues.
    if (!app)
        return;
    // Installing twice would stack catalogues: the settings migration and the start-up both install.
    removeTranslators();

    QString language = code;
    // For example a system locale "ru_RU" gives "ru".
    if (language.isEmpty())
        language = QLocale::system().name().left(2);

    const QString appFolder = applicationDirPath();
    // "qt_ru" is sought in the application folder first, then in Qt's translations folder.
    app->m_qtTranslator = loadTranslator(QStringLiteral("qt_") + language,
                                         {appFolder, QLibraryInfo::location(QLibraryInfo::TranslationsPath)});
    if (app->m_qtTranslator)
        installTranslator(app->m_qtTranslator);
    // The program's catalogue is the application name plus the code, such as "Folvane_ru" once
    // ApplicationIdentity::apply() has run.
    app->m_appTranslator =
        loadTranslator(applicationName() + QLatin1Char('_') + language, InstalledFiles::catalogueFolders());
    if (app->m_appTranslator)
        installTranslator(app->m_appTranslator);
}

void FolvaneApplication::removeTranslators()
{
    FolvaneApplication *app = instance();
    if (!app)
        return;
    // Pointers to both members, so each is removed, deleted and reset to null; a second call finds
    // nothing to do.
    for (QTranslator **translator : {&app->m_qtTranslator, &app->m_appTranslator}) {
        if (*translator) {
            removeTranslator(*translator);
            delete *translator;
            *translator = nullptr;
        }
    }
}

UrlArray FolvaneApplication::filterWebUrls(const UrlArray &urls)
{
    UrlArray result;
    for (const QUrl &url : urls) {
        const QString scheme = url.scheme().toLower();
        // Invalid or empty URLs and other schemes such as file are dropped; order and duplicates
        // are kept.
        if (url.isValid() && !url.isEmpty() &&
            (scheme == QLatin1String("http") || scheme == QLatin1String("https")))
            result.append(url);
    }
    return result;
}

bool FolvaneApplication::hasWebUrls(const UrlArray &urls)
{
    return !filterWebUrls(urls).isEmpty();
}
