#pragma once

#include "app/urlarray.h"

#include <QString>
#include <QStringList>

// What the command line asks for. main() parses it before the application object exists, so that
// --help and --version work without a display, and a mistyped option ends the process before it
// opens a window or hands anything to a running instance.
//
// The start list follows the client's long-standing rules: the value of the first "-uri"; else a
// link given as the only argument; else the first argument names a file of links, one per line.
// "-uri" as the last argument gives an empty start list (the start page) and a warning.
class CommandLine
{
public:
    enum class Action
    {
        Run,
        ShowHelp,
        ShowVersion,
        Fail
    };

    // Exit status of a command line that cannot be understood (as getopt-style tools use it).
    static constexpr int UsageError = 2;

    // arguments include the program name first, as argv has it.
    static CommandLine parse(const QStringList &arguments);
    static CommandLine parse(int argc, char **argv);

    Action action() const { return m_action; }
    // Reads the file of links when the command line names one.
    UrlArray startUrls() const;
    // For standard output: the help or the version.
    QString output() const { return m_output; }
    // For standard error: what went wrong, or a warning on a command line that still runs.
    QString errors() const { return m_errors; }
    // The exit status when the action is not Run.
    int exitCode() const { return m_action == Action::Fail ? UsageError : 0; }

    // Writes output() and errors() to their streams.
    void printMessages() const;

    static QString helpText(const QString &program);
    static QString versionText();

private:
    Action m_action = Action::Run;
    UrlArray m_startUrls;
    QString m_linkFile;
    QString m_output;
    QString m_errors;
};
