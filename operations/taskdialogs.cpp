#include "operations/taskdialogs.h"

#include <QDir>
#include <QFileDialog>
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
        if (folder.isEmpty() || !QDir(folder).exists())
            folder = QDir::homePath();
        path = QDir(folder).filePath(QDir::cleanPath(path));
    }
    return QFileDialog::getSaveFileName(parentWidget(), caption, path, filter);
}

QSharedPointer<QPrinter> WidgetTaskDialogs::choosePrinter()
{
    auto printer = QSharedPointer<QPrinter>::create(QPrinter::HighResolution);
    printer->setPageSize(QPageSize(QPageSize::A4));
    printer->setPageOrientation(QPageLayout::Portrait);
    QPrintDialog dialog(printer.data(), parentWidget());
    dialog.setPrintRange(QAbstractPrintDialog::Selection);
    dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintSelection |
                      QAbstractPrintDialog::PrintShowPageSize | QAbstractPrintDialog::PrintCollateCopies);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return printer;
}
