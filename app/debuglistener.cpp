#include "app/debuglistener.h"

#include <QCoreApplication>
#include <QDate>
#include <QDebug>
#include <QFile>
#include <QTextStream>
#include <QThread>
#include <QTime>

namespace Logging {

DebugListener::DebugListener() : m_options(TimeStamp | ThreadName)
{
    m_fileBaseName = QCoreApplication::applicationName();
}

DebugListener *DebugListener::instance()
{
    // Lives until the process ends: messages can arrive during static destruction too. Its queued
    // writes run on the main thread, whichever thread asked first.
    static DebugListener *listener = [] {
        auto *created = new DebugListener;
        if (QCoreApplication *app = QCoreApplication::instance())
            created->moveToThread(app->thread());
        return created;
    }();
    return listener;
}

void DebugListener::setDirectory(const QString &directory)
{
    m_directory = directory;
}

void DebugListener::setFileBaseName(const QString &name)
{
    m_fileBaseName = name;
}

void DebugListener::setOptions(int options)
{
    m_options.storeRelaxed(options);
}

void DebugListener::install()
{
    if (m_installed)
        return;
    m_installed = true;
    m_previousHandler = qInstallMessageHandler(&DebugListener::messageHandler);
}

void DebugListener::messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    instance()->handleMessage(type, context, message);
}

void DebugListener::handleMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // A fatal message ends the process before its queued write runs; the previous handler still
    // sees it. qInfo() messages are logged like qDebug() ones.
    if (type == QtDebugMsg || type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg ||
        type == QtInfoMsg) {
        const int options = m_options.loadRelaxed();
        QString line;
        if (options & TimeStamp)
            line += QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz")) + QLatin1Char(' ');
        if (options & ThreadName) {
            QString thread;
            QDebug(&thread).nospace() << QThread::currentThread();
            line += thread + QLatin1Char(' ');
        }
        line += message;
        QMetaObject::invokeMethod(
            this, [this, text = QStringLiteral("%1\r\n").arg(line)] { saveToFile(text); },
            Qt::QueuedConnection);
    }
    if (m_previousHandler)
        m_previousHandler(type, context, message);
}

QString DebugListener::currentFileName() const
{
    return QStringLiteral("%1/%2-%3.log")
        .arg(m_directory, m_fileBaseName, QDate::currentDate().toString(QStringLiteral("yyyyMMdd")));
}

void DebugListener::saveToFile(QString message)
{
    // No folder, no log: the file's place is the settings folder and nothing else.
    if (m_directory.isEmpty())
        return;
    QFile file(currentFileName());
    const bool existed = file.exists();
    // No text mode: the line already ends in CR LF.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    if (!existed)
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    QTextStream stream(&file);
    stream.setCodec("UTF-8"); // the local 8-bit encoding on Linux, whatever locale the process got
    stream << message;
    stream.flush();
    file.close();
}

} // namespace Logging
