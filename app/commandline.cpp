/*
 * Turns the process arguments into a CommandLine value: an action, text for stdout and stderr, and
 * either start URLs or the name of a file of links. parse(argc, argv) decodes argv and passes the
 * list on. parse(QStringList) first drops a trailing bare "-uri", then runs QCommandLineParser,
 * then picks the action and the start list. No file is read while parsing: startUrls() opens the
 * file of links only when asked, and printMessages() writes what the parse left.
 */
#include "app/commandline.h"

#include "app/applicationidentity.h"
#include "app/folvaneapplication.h"

#include "folvaneconfig.h"

#include <QCommandLineParser>
#include <QFileInfo>

#include <cstdio>

namespace {

const QString UriOption = QStringLiteral("uri");

// Qt's own options, which QApplication reads and removes later. They are accepted here so that a
// desktop or a script may still pass them, and they stay out of the help.
void addQtOptions(QCommandLineParser &parser)
{
    // Each takes a value, so in "-platform xcb" the word xcb is consumed as the option's value
    // instead of becoming a positional argument that would be read as a file of links.
    static const char *const withValue[] = {"platform",
                                            "platformpluginpath",
                                            "platformtheme",
                                            "plugin",
                                            "qwindowgeometry",
                                            "qwindowicon",
                                            "qwindowtitle",
                                            "session",
                                            "display",
                                            "geometry",
                                            "name",
                                            "title",
                                            "icon",
                                            "style",
                                            "stylesheet",
                                            "qmljsdebugger",
                                            "dialogs",
                                            "fontengine"};
    // Flags take no value; declaring one with a value would swallow the argument after it.
    static const char *const flags[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};
    for (const char *name : withValue) {
        QCommandLineOption option(QString::fromLatin1(name));
        option.setValueName(QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    for (const char *name : flags) {
        QCommandLineOption option(QString::fromLatin1(name));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
}

bool isUriOption(const QString &argument)
{
    // Exact matches only, since this serves the check for a trailing "-uri" made before the parser
    // runs.
    return argument == QLatin1String("-uri") || argument == QLatin1String("--uri");
}

bool isWebLink(const QString &argument)
{
    return argument.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
           argument.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

QString programName(const QStringList &arguments)
{
    // For example "/usr/bin/folvane" gives "folvane"; an empty list or an argv[0] ending in a
    // slash gives the fallback.
    const QString name = arguments.isEmpty() ? QString() : QFileInfo(arguments.first()).fileName();
    return name.isEmpty() ? QStringLiteral("folvane") : name;
}

} // namespace

CommandLine CommandLine::parse(const QStringList &arguments)
{
    CommandLine result;
    const QString program = programName(arguments);

    // "-uri" with nothing after it opens the start page; the parser would call it an error. (After
    // another "-uri" it is that one's value.)
    QStringList parsed = arguments;
    const int count = int(parsed.size());
    // [prog, -uri] drops the last item; [prog, -uri, a, -uri] drops it too, leaving a as the
    // value; [prog, -uri, -uri] keeps both, the second being the first one's URL. count > 1 keeps
    // the program name out of the test.
    const bool uriWithoutValue =
        count > 1 && isUriOption(parsed.last()) && !(count > 2 && isUriOption(parsed.at(count - 2)));
    if (uriWithoutValue)
        parsed.removeLast();

    QCommandLineParser parser;
    // "-uri" is one option, not -u -r -i.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringList{QStringLiteral("v"), QStringLiteral("version")});
    parser.addOption(help);
    parser.addOption(version);
    parser.addOption(QCommandLineOption(UriOption, QString(), QStringLiteral("URL")));
    addQtOptions(parser);

    // Fails on an unknown option or a missing value; the action becomes Fail, so exitCode() gives
    // UsageError and nothing runs.
    if (!parser.parse(parsed)) {
        result.m_action = Action::Fail;
        result.m_errors = QStringLiteral("%1: %2\nTry '%1 --help' for more information.\n")
                              .arg(program, parser.errorText());
        return result;
    }
    // Help wins over version, and both win over any URL on the same line.
    if (parser.isSet(help)) {
        result.m_action = Action::ShowHelp;
        result.m_output = helpText(program);
        return result;
    }
    if (parser.isSet(version)) {
        result.m_action = Action::ShowVersion;
        result.m_output = versionText();
        return result;
    }

    // Every value of a repeated "-uri" is read, but only the first is opened.
    const QStringList uris = parser.values(UriOption);
    const QStringList positional = parser.positionalArguments();
    if (!uris.isEmpty()) {
        // fromEncoded keeps the text as given, percent escapes included; the URL is not checked
        // here.
        result.m_startUrls = {QUrl::fromEncoded(uris.first().toUtf8())};
    } else if (uriWithoutValue) {
        // The action stays Run with an empty start list; the text is a warning, not a failure.
        result.m_errors = QStringLiteral("%1: -uri without a URL: opening the start page\n").arg(program);
    } else if (positional.size() == 1 && isWebLink(positional.first())) {
        // What a desktop launcher passes: the link alone.
        result.m_startUrls = {QUrl::fromEncoded(positional.first().toUtf8())};
    } else if (!positional.isEmpty()) {
        // Further arguments are ignored, as they always were.
        result.m_linkFile = positional.first();
    }
    // With no arguments nothing is set: Run, no URLs, no file, so the start page opens.
    return result;
}

UrlArray CommandLine::startUrls() const
{
    // The file is read on every call; one that cannot be opened yields an empty list.
    if (!m_linkFile.isEmpty())
        return FolvaneApplication::readUrlListFile(m_linkFile);
    return m_startUrls;
}

CommandLine CommandLine::parse(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return parse(arguments);
}

void CommandLine::printMessages() const
{
    if (!m_output.isEmpty()) {
        std::fputs(m_output.toLocal8Bit().constData(), stdout);
        // Flushed so the help or version is out before anything goes to stderr and before the
        // process exits.
        std::fflush(stdout);
    }
    if (!m_errors.isEmpty())
        std::fputs(m_errors.toLocal8Bit().constData(), stderr);
}

QString CommandLine::helpText(const QString &program)
{
    // %1 is the program name, %2 the store's default base URL from the build configuration, %3 the
    // UsageError status, 2.
    return QStringLiteral(
               "Usage: %1 [-uri URL | LINK | FILE]\n"
               "\n"
               "Desktop client of the document store: browses the store, shows your documents and\n"
               "carries out your orders. When the client already runs, the links go to its window.\n"
               "\n"
               "  -uri URL        open URL in a new tab\n"
               "  LINK            an http or https link given as the only argument: open it\n"
               "  FILE            a text file of links, one per line: open each of them\n"
               "  -h, --help      show this help and exit\n"
               "  -v, --version   show the version and exit\n"
               "\n"
               "Without arguments the client opens the store's start page. Qt's own options\n"
               "(-platform, -display, -style, ...) are accepted as well.\n"
               "\n"
               "Environment:\n"
               "  FOLVANE_STORE_URL  base URL of the store (default %2)\n"
               "  FOLVANE_CA_FILE    PEM file of CA certificates trusted in addition to the system's\n"
               "  QT_LOGGING_RULES   debug output, e.g. \"folvane.handoff.debug=true\" shows the links\n"
               "                     that later instances hand over\n"
               "\n"
               "Exit status: 0 when the window was closed or the links were handed over, %3 when the\n"
               "command line was not understood.\n")
        .arg(program, QStringLiteral(FOLVANE_STORE_BASE_URL), QString::number(UsageError));
}

QString CommandLine::versionText()
{
    // Application name, a space, the version and a newline, printed to stdout as is.
    return ApplicationIdentity::applicationName() + QLatin1Char(' ') + ApplicationIdentity::version() +
           QLatin1Char('\n');
}
