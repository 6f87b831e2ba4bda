#pragma once

// A small file system of its own for a test, to run out of space in: a tmpfs of the given size
// mounted on a temporary folder (the tests run as root), unmounted again when the object goes.
// Where mounting is not allowed, isMounted() is false and errorString() says why; the test skips.

#include <QFile>
#include <QProcess>
#include <QStorageInfo>
#include <QString>
#include <QTemporaryDir>

class SmallFileSystem
{
public:
    explicit SmallFileSystem(const QString &size = QStringLiteral("1m"))
    {
        if (!m_dir.isValid()) {
            m_error = QStringLiteral("no temporary folder");
            return;
        }
        QProcess mount;
        mount.setProcessChannelMode(QProcess::MergedChannels);
        mount.start(QStringLiteral("mount"),
                    {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                     QStringLiteral("size=") + size + QStringLiteral(",mode=0700"), QStringLiteral("tmpfs"),
                     m_dir.path()});
        if (!mount.waitForFinished(30000) || mount.exitStatus() != QProcess::NormalExit ||
            mount.exitCode() != 0) {
            m_error =
                QStringLiteral("cannot mount a tmpfs (%1); run the test as root where mounts are allowed")
                    .arg(QString::fromLocal8Bit(mount.readAll()).trimmed());
            return;
        }
        m_mounted = true;
    }

    ~SmallFileSystem()
    {
        if (m_mounted)
            QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), m_dir.path()});
    }

    bool isMounted() const { return m_mounted; }
    QString errorString() const { return m_error; }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

    // Fills the file system until fewer than `leave` bytes are free.
    bool fill(qint64 leave = 0)
    {
        QFile filler(filePath(QStringLiteral("filler")));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return false;
        const QByteArray block(4096, 'x');
        while (true) {
            const qint64 free = freeBytes();
            if (free <= leave)
                return true;
            const QByteArray chunk = free - leave < block.size() ? block.left(int(free - leave)) : block;
            if (filler.write(chunk) != chunk.size())
                return true;
        }
    }

    qint64 freeBytes() const
    {
        QStorageInfo info(m_dir.path());
        info.refresh();
        return info.bytesAvailable();
    }

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
    QString m_error;
};
