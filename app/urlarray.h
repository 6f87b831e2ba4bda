#pragma once

#include <QList>
#include <QMetaType>
#include <QUrl>

// The unit in which URLs travel from a later instance to the first one and from the application to
// the main window. A distinct name so that signal signatures read "incomingUrl(UrlArray)".
using UrlArray = QList<QUrl>;

// Makes the name known to the meta-type system (QVariant, queued connections, QSignalSpy). The app
// library does it when it is loaded; calling it again is harmless.
inline int registerUrlArrayMetaType()
{
    return qRegisterMetaType<UrlArray>("UrlArray");
}
