#pragma once

#include <QList>
#include <QString>

// Page-range texts such as "1-3,5,7-8": runs joined by ",", a run is one page or "first-last".
namespace PageRange {

enum class Result
{
    Ok,
    Malformed,
    OutOfRange
};

// Reads the text into ascending, distinct page numbers. Malformed: empty text, an empty run, anything
// but digits and one "-" in a run, a reversed run, page 0. OutOfRange: a page above pageCount.
Result parse(const QString &text, int pageCount, QList<int> *pages);

// The sorted list written as runs (the inverse of parse for distinct pages).
QString format(QList<int> pages);

} // namespace PageRange
