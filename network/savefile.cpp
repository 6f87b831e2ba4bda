/*
 * Flushes, syncs and commits a save file, and drops the temporary file on any failure so that the
 * target keeps its old contents.
 */
#include "network/savefile.h"

#include <QSaveFile>
#include <QString>

#include <cerrno>
#include <cstring>

#include <unistd.h>

bool commitSaveFile(QSaveFile &file, QString *errorString)
{
    auto fail = [&](const QString &reason) {
        if (errorString)
            *errorString = reason;
        if (file.isOpen()) {
            // After cancelWriting() commit() only closes and removes the temporary file.
            file.cancelWriting();
            file.commit();
        }
        return false;
    };
    if (!file.isOpen())
        return fail(file.errorString());
    if (!file.flush())
        return fail(file.errorString());
    // flush() only hands the buffer to the system; fsync() makes a full disk fail here, before the
    // rename.
    if (::fsync(file.handle()) != 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    // commit() closes the file even when it fails.
    if (!file.commit()) {
        if (errorString)
            *errorString = file.errorString();
        return false;
    }
    return true;
}
