/*
 * Implements the widget dialogs: a save dialog that opens relative suggestions in the download
 * folder, a print dialog on a new high-resolution A4 printer, the page-set dialog, and a yes/no
 * question about the rest of an order. Each runs modally and maps cancel to an empty or null
 * answer.
 */
#include "operations/taskdialogs.h"

#include "operations/setofpagesdialog.h"

#include "app/applicationidentity.h"
#include "app/folvanesettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QStandardPaths>

TaskDialogs::~TaskDialogs() = default;

QString WidgetTaskDialogs::saveFileName(const QString &caption, const QString &suggestedPath,
                                        const QString &filter)
{
    // A relative suggestion ("./", "./name.pdf") opens in the user's download folder, not in whatever
    // folder the client was started from.
    QString path = suggestedPath;
    if (QDir::isRelativePath(path)) {
        QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
        // Falls back to the home folder. Example: "./name.pdf" with the folder "/home/u/Downloads"
        // becomes "/home/u/Downloads/name.pdf" after cleanPath.
        if (folder.isEmpty() || !QDir(folder).exists())
            folder = QDir::homePath();
        path = QDir(folder).filePath(QDir::cleanPath(path));
    }
    QFileDialog dialog(parentWidget(), caption, path, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // A name typed without a suffix gets the one of a PDF filter before the dialog checks whether
    // that file exists, so the overwrite question is asked about the file that will be written.
    if (filter.contains(QLatin1String("*.pdf")))
        dialog.setDefaultSuffix(QStringLiteral("pdf"));
    // An accepted dialog with no selected file is treated like a cancel.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().first();
}

QSharedPointer<QPrinter> WidgetTaskDialogs::choosePrinter()
{
    // The printer is set up before the dialog so the dialog shows and edits these settings; on
    // cancel the shared pointer is dropped.
    auto printer = QSharedPointer<QPrinter>::create(QPrinter::HighResolution);
    printer->setPageSize(QPageSize(QPageSize::A4));
    printer->setPageOrientation(QPageLayout::Portrait);
    QPrintDialog dialog(printer.data(), parentWidget());
    dialog.setPrintRange(QAbstractPrintDialog::Selection);
    // PrintToFile is offered, so the returned printer may name an output file instead of a device.
    dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintSelection |
                      QAbstractPrintDialog::PrintShowPageSize | QAbstractPrintDialog::PrintCollateCopies);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return printer;
}

QList<int> WidgetTaskDialogs::choosePages(QWidget *parent, const QString &title, int firstPage, int lastPage)
{
    SetOfPagesDialog dialog(firstPage, lastPage, parent);
    dialog.setWindowTitle(title);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.pages();
}

bool WidgetTaskDialogs::cancelRestOfOrder(const QString &orderNumber, int remaining)
{
    // %n picks the plural form for `remaining` through translation, and %1 takes the order number;
    // for example, 2 gives "2 more documents".
    const QString text =
        QCoreApplication::translate("TaskDialogs",
                                    "Order %1: %n more documents are waiting. Cancel the rest of the order?",
                                    nullptr, remaining)
            .arg(orderNumber);
    // No is the default button, so pressing Enter keeps the order going.
    return QMessageBox::question(parentWidget(), ApplicationIdentity::applicationName(), text,
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}
