// Precompiled once and reused by every test (cmake/Folvane.cmake): the libraries' set and QtTest.
// What QtTest brings in depends on the Qt modules a target links (QT_GUI_LIB, QT_WIDGETS_LIB,
// QT_NETWORK_LIB), so every test links the same ones.
#pragma once

#include "precompiled.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
