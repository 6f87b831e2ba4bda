/*
 * Converts between page-range text and sorted page lists. parse checks each comma-separated run
 * against a digits-only pattern and collects the pages in a set. format sorts a list and collapses
 * neighbouring pages back into runs.
 */
#include "pagerange.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace PageRange {

Result parse(const QString &text, int pageCount, QList<int> *pages)
{
    pages->clear();
    // At most nine digits per number, so toInt always fits in an int and cannot overflow.
    static const QRegularExpression run(QStringLiteral("^(\\d{1,9})(?:-(\\d{1,9}))?$"));
    if (text.isEmpty())
        return Result::Malformed;
    QSet<int> seen;
    bool outOfRange = false;
    const QStringList runs = text.split(QLatin1Char(','));
    for (const QString &part : runs) {
        const QRegularExpressionMatch match = run.match(part);
        if (!match.hasMatch())
            return Result::Malformed;
        const int first = match.captured(1).toInt();
        // A run without "-" is a single page: "5" gives first = last = 5.
        const int last = match.captured(2).isEmpty() ? first : match.captured(2).toInt();
        // Rejects page 0 and reversed runs such as "5-3".
        if (first < 1 || last < first)
            return Result::Malformed;
        if (last > pageCount) {
            // Still read the rest: a malformed run later on is the worse fault to report.
            outOfRange = true;
            continue;
        }
        // The set drops repeats, so "1-3,2" yields 1, 2, 3.
        for (int page = first; page <= last; ++page)
            seen.insert(page);
    }
    if (outOfRange)
        return Result::OutOfRange;
    *pages = seen.values();
    std::sort(pages->begin(), pages->end());
    return Result::Ok;
}

QString format(QList<int> pages)
{
    std::sort(pages.begin(), pages.end());
    QStringList runs;
    // A run grows while the next page differs by at most 1, so a repeated page stays inside its
    // run: [1,2,2,3,5] gives "1-3,5". An empty list gives an empty text.
    for (int i = 0; i < pages.size();) {
        int j = i;
        while (j + 1 < pages.size() && pages.at(j + 1) - pages.at(j) <= 1)
            ++j;
        runs.append(pages.at(i) == pages.at(j) ? QString::number(pages.at(i))
                                               : QStringLiteral("%1-%2").arg(pages.at(i)).arg(pages.at(j)));
        i = j + 1;
    }
    return runs.join(QLatin1Char(','));
}

} // namespace PageRange
