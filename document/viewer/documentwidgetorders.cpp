// Print and copy of the document widget: which pages the reader means (asked, the current page or
// the selected thumbnails) and the hand-over to the order desk, which does the work.
#include "document/viewer/documentwidget.h"

#include "ui_documentwidget.h"

#include "document/viewer/navigator.h"
#include "operations/orderdesk.h"
#include "operations/taskdialogs.h"

#include <QItemSelectionModel>
#include <QMessageBox>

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
    // The desk's dialogs ask, so that tests can answer the page question without a window.
    OrderDesk *desk = m_services.desk;
    if (!desk)
        return;
    const QList<int> pages = desk->dialogs()->choosePages(
        this, printing ? tr("Select pages to print") : tr("Select pages to copy"), 1, qMax(m_pagesCount, 1));
    askDeskForPages(printing, pages);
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
