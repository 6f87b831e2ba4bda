#pragma once

#include <QByteArray>
#include <QPair>
#include <QVariant>
#include <QVector>

class QString;

// The settings text exchanged with the store is an object literal such as
// {language:'ru',leftSideDocPanelIsVisible:true,selectedToolBoxItem:0}. It comes from the network,
// so it is read as data by a strict parser of exactly that form and never evaluated.
namespace SettingsScript {

// Named values in the order they are written.
using Fields = QVector<QPair<QByteArray, QVariant>>;

// Writes the fields as an object literal: unquoted names, numbers and booleans as they are, strings
// between single quotes with quotes and backslashes escaped, lists as [a,b,].
QByteArray write(const Fields &fields);
// One value in the same notation.
QByteArray writeValue(const QVariant &value);

// Reads an object literal: keys are identifiers or quoted strings; values are numbers, true, false,
// quoted strings (single or double quotes, backslash escapes), arrays and nested objects; a trailing
// comma is allowed. Anything else (calls, operators, variables, trailing text) fails: returns false
// with a reason in error, and result is left empty.
bool parse(const QByteArray &text, QVariantMap *result, QString *error = nullptr);

} // namespace SettingsScript
