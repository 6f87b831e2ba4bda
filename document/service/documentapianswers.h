#pragma once

#include <QList>
#include <QRectF>
#include <QString>

class QByteArray;

// Readers of the document interface's JSON answers. The bodies are parsed as data; a body that
// does not parse gives empty lists (and a permission answer that is not well-formed).

struct PageSizeEntry
{
    unsigned page = 0;
    double width = 0;
    double height = 0;
};

struct DocumentSearchHit
{
    unsigned page = 0;
    QString text;
};

// [{"Page": n, "Size": {"Width": w, "Height": h}}, ...]; elements that are not objects or lack
// "Page" or "Size" are skipped.
// The largest page side PDF allows, in points. Larger sizes in an answer are taken as this size.
constexpr double MaxPagePoints = 14400;

QList<PageSizeEntry> parsePageSizes(const QByteArray &body);

// [{"Left": x, "Top": y, "Width": w, "Height": h}, ...]: the hit rectangles on one page; elements
// lacking any of the four are skipped.
QList<QRectF> parsePageSearchHits(const QByteArray &body);

// [{"Page": n, "Text": s}, ...]: the hits in the whole document; elements lacking either are skipped.
QList<DocumentSearchHit> parseDocumentSearchHits(const QByteArray &body);

// {"Allowed": bool, "PageStatus": [{"Page": n, "Access": bool}, ...]}. Returns whether the answer
// is well-formed; fills `allowed` and the pages whose access is false.
bool parseAccessAnswer(const QByteArray &body, bool *allowed, QList<int> *deniedPages);
