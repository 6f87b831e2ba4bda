#pragma once

#include <QString>
#include <QStringList>

// Where the client finds the files it ships: the translation catalogues and the help document. In
// the build tree (and in a copy of it) they sit beside the executable; an installed client
// (<prefix>/bin/folvane) finds them in <prefix>/share/folvane, found from the executable's folder so
// that an unpacked package works wherever it is unpacked.
class InstalledFiles
{
public:
    // The folders that may hold <application name>_<language>.qm, in the order they are searched.
    static QStringList catalogueFolders();
    // The help document's path: the first folder that has it, else where the executable's folder
    // would have it.
    static QString helpFile();

private:
    // <prefix>/share/folvane, with <prefix>/bin the executable's folder.
    static QString dataFolder();
};
