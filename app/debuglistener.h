#pragma once

#include <QObject>
#include <QString>

namespace Logging {

// Copies every message of Qt's message functions into a daily log file in the settings folder,
// while the handler that was installed before still receives it. Messages may come from any thread;
// the file is written only on the thread the listener lives on (the main thread), through a queued
// call, so lines from different threads never mix.
class DebugListener : public QObject
{
    Q_OBJECT

public:
    enum Option
    {
        TimeStamp = 0x1,
        ThreadName = 0x2
    };

    // The one listener of the process. It stays a global on purpose: Qt's message handler is a plain
    // function pointer (messageHandler below) with no room for an object to be passed in.
    static DebugListener *instance();

    // The folder of the log files (the settings folder); set before install().
    void setDirectory(const QString &directory);
    void setFileBaseName(const QString &name);
    void setOptions(int options);
    // Installs the message handler; a second call does nothing.
    void install();

    static void messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message);
    void handleMessage(QtMsgType type, const QMessageLogContext &context, const QString &message);

    // The file that a line written now goes to.
    QString currentFileName() const;

protected slots:
    void saveToFile(QString message);

private:
    DebugListener();

    QtMessageHandler m_previousHandler = nullptr;
    bool m_installed = false;
    QAtomicInt m_options;
    // Set on the main thread before install(), only read afterwards.
    QString m_directory;
    QString m_fileBaseName;
};

} // namespace Logging
