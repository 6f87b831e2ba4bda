// Print and copy of the document widget: which pages the reader means (asked, the current page or
// the selected thumbnails) and the hand-over to the order desk, which does the work.
#include "document/viewer/documentwidget.h"

#include "ui_documentwidget.h"

#include "document/viewer/navigator.h"
#include "operations/orderdesk.h"

#include <QInputDialog>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMessageBox>

#include <algorithm>

namespace {

// Pages typed as "1-3,5": every page inside [1, max], sorted, each once.
QList<int> parsePageList(const QString &text, int max)
{
    QList<int> pages;
    const QStringList parts = text.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        const QStringList bounds = part.trimmed().split(QLatin1Char('-'));
        bool okFirst = false;
        bool okLast = false;
        const int first = bounds.value(0).trimmed().toInt(&okFirst);
        const int last = bounds.size() == 2 ? bounds.at(1).trimmed().toInt(&okLast) : first;
        if (!okFirst || bounds.size() > 2 || (bounds.size() == 2 && !okLast))
            return {};
        for (int page = qMax(first, 1); page <= last && page <= max; ++page) {
            if (!pages.contains(page))
                pages << page;
        }
    }
    std::sort(pages.begin(), pages.end());
    return pages;
}

} // namespace

QList<int> DocumentWidget::selectedThumbnailPages() const
{
    QList<int> pages;
    if (!m_ui->listViewThumbnails->selectionModel())
        return pages;
    for (const QModelIndex &index : m_ui->listViewThumbnails->selectionModel()->selectedIndexes()) {
        if (!pages.contains(index.row() + 1))
            pages << index.row() + 1;
    }
    return pages;
}

void DocumentWidget::askDeskForPages(bool printing, const QList<int> &pages)
{
    OrderDesk *desk = m_services.desk;
    if (!desk || pages.isEmpty())
        return;
    if (printing)
        desk->printPrivate(m_parameters.url, pages);
    else
        desk->copyPrivate(m_parameters.url, pages);
}

void DocumentWidget::askDeskWithDialog(bool printing)
{
    const int last = qMax(m_pagesCount, 1);
    bool accepted = false;
    const QString text = QInputDialog::getText(
        this, printing ? tr("Select pages to print") : tr("Select pages to copy"),
        tr("Pages (for example 1-3,5):"), QLineEdit::Normal, QStringLiteral("1-%1").arg(last), &accepted);
    if (accepted)
        askDeskForPages(printing, parsePageList(text, last));
}

void DocumentWidget::askDeskForSelectedPages(bool printing)
{
    const QList<int> pages = selectedThumbnailPages();
    if (pages.isEmpty()) {
        QMessageBox::warning(this, QString(),
                             printing ? tr("There are no selected pages to print.")
                                      : tr("There are no selected pages to copy."),
                             QMessageBox::Ok);
        return;
    }
    askDeskForPages(printing, pages);
}

void DocumentWidget::print()
{
    askDeskWithDialog(true);
}
void DocumentWidget::copy()
{
    askDeskWithDialog(false);
}
void DocumentWidget::printCurrentPage()
{
    askDeskForPages(true, {m_navigator->current()});
}
void DocumentWidget::copyCurrentPage()
{
    askDeskForPages(false, {m_navigator->current()});
}
void DocumentWidget::printThumbnails()
{
    askDeskForSelectedPages(true);
}
void DocumentWidget::copyThumbnails()
{
    askDeskForSelectedPages(false);
}
