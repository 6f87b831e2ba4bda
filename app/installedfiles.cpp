/*
 * Finds the installed files from the executable's folder, with the shared data in ../share/folvane
 * next to it.
 */
#include "app/installedfiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

QString InstalledFiles::dataFolder()
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/folvane"));
}

QStringList InstalledFiles::catalogueFolders()
{
    return {QCoreApplication::applicationDirPath(), dataFolder() + QStringLiteral("/translations")};
}

QString InstalledFiles::helpFile()
{
    const QString name = QStringLiteral("Folvane.chm");
    const QString beside = QCoreApplication::applicationDirPath() + QLatin1Char('/') + name;
    const QString installed = dataFolder() + QLatin1Char('/') + name;
    // The help file beside the executable wins; the installed copy is used only when it exists and
    // the one beside does not.
    return QFileInfo::exists(beside) || !QFileInfo::exists(installed) ? beside : installed;
}
