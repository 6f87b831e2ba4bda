/*
 * Shows the viewer's modal prompts with Qt widgets: a text editor for comments, a page-list prompt
 * turned into page numbers, a warning box, and a cancellable wait that runs the event loop until a
 * condition holds. Each call blocks until the user or the condition ends it.
 */
#include "document/viewer/viewerdialogs.h"

#include "document/viewer/edittextdialog.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QEventLoop>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>

ViewerDialogs::~ViewerDialogs() = default;

bool WidgetViewerDialogs::askComment(QWidget *parent, const QString &title, const QString &label,
                                     QString *comment)
{
    EditTextDialog dialog(parent);
    dialog.setWindowTitle(title);
    dialog.setLabelText(label);
    // A rejected dialog leaves *comment untouched.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    *comment = dialog.text();
    return true;
}

QList<int> WidgetViewerDialogs::choosePages(QWidget *parent, const QString &title, int firstPage,
                                            int lastPage)
{
    // Replaced by the page-set dialog of the operations once it is merged in.
    bool ok = false;
    const QString text = QInputDialog::getText(
        parent, title,
        QCoreApplication::translate("DocumentWidget", "Pages (%1-%2):").arg(firstPage).arg(lastPage),
        QLineEdit::Normal, QString(), &ok);
    QList<int> pages;
    if (!ok)
        return pages;
    // Each entry is one page or a range, clamped to firstPage..lastPage and kept in typed order
    // without duplicates: with pages 1-10, "8-12,3,3" gives 8, 9, 10, 3, and a reversed range such
    // as "5-2" adds nothing.
    for (const QString &part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList ends = part.trimmed().split(QLatin1Char('-'));
        const int from = ends.value(0).toInt();
        const int to = ends.size() > 1 ? ends.value(1).toInt() : from;
        for (int page = qMax(from, firstPage); page <= qMin(to, lastPage); ++page) {
            if (!pages.contains(page))
                pages.append(page);
        }
    }
    return pages;
}

void WidgetViewerDialogs::warn(QWidget *parent, const QString &text)
{
    QMessageBox::warning(parent, QString(), text, QMessageBox::Ok);
}

bool WidgetViewerDialogs::waitUntil(QWidget *parent, const QString &text, const std::function<bool()> &done)
{
    if (done())
        return true;
    QPointer<QMessageBox> box =
        new QMessageBox(QMessageBox::NoIcon, QStringLiteral("Folvane"), text, QMessageBox::Cancel, parent);
    box->setAttribute(Qt::WA_DeleteOnClose, false);
    box->button(QMessageBox::Cancel)->setText(QCoreApplication::translate("DocumentWidget", "Cancel"));
    box->setModal(true);
    bool cancelled = false;
    // finished comes from the Cancel button or from closing the box, and either one counts as
    // cancelling.
    QObject::connect(box, &QDialog::finished, [&cancelled] { cancelled = true; });
    box->show();
    // WaitForMoreEvents sleeps until some event arrives, so done() is checked again only after
    // each batch of events.
    while (box && !cancelled && !done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // done() is asked once more so that a condition met in the last batch still counts.
    const bool result = !cancelled && done();
    delete box;
    return result;
}
