/*
 * Each of the viewer's dialog questions is answered here by a real widget: a dialog run with
 * exec() for a comment or a set of pages, a warning box, and a modal wait box. The wait box runs
 * its own event loop, which ends when the condition holds or the box is closed.
 */
#include "viewer/viewerdialogs.h"

#include "operations/setofpagesdialog.h"
#include "viewer/edittextdialog.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QEventLoop>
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
    SetOfPagesDialog dialog(firstPage, lastPage, parent);
    dialog.setWindowTitle(title);
    // Cancel gives an empty list, the same answer as no page chosen.
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.pages();
}

void WidgetViewerDialogs::warn(QWidget *parent, const QString &text)
{
    QMessageBox::warning(parent, QString(), text, QMessageBox::Ok);
}

bool WidgetViewerDialogs::waitUntil(QWidget *parent, const QString &text, const std::function<bool()> &done)
{
    // When done() already holds, the box never shows.
    if (done())
        return true;
    QPointer<QMessageBox> box =
        new QMessageBox(QMessageBox::NoIcon, QStringLiteral("Folvane"), text, QMessageBox::Cancel, parent);
    // The box is deleted at the end of this call rather than on close, so it outlives the loop
    // below.
    box->setAttribute(Qt::WA_DeleteOnClose, false);
    box->button(QMessageBox::Cancel)->setText(QCoreApplication::translate("DocumentWidget", "Cancel"));
    box->setModal(true);
    bool cancelled = false;
    // Any finish, whether Cancel or closing the window, counts as a cancel.
    QObject::connect(box, &QDialog::finished, [&cancelled] { cancelled = true; });
    box->show();
    // Each pass blocks until an event arrives, so done() is asked again only after some event. The
    // QPointer stops the loop if the box is destroyed elsewhere.
    while (box && !cancelled && !done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // If the reader cancelled just as done() became true, the result is still false.
    const bool result = !cancelled && done();
    delete box;
    return result;
}
