#pragma once

// Answers for the modal questions of tasks and the order desk, given in advance by a test. Each
// question takes the next answer of its list; an exhausted list answers "cancelled".

#include "operations/taskdialogs.h"

#include <QPrinter>
#include <QQueue>
#include <QSharedPointer>
#include <QStringList>

#include <functional>

class TaskDialogAnswers : public TaskDialogs
{
public:
    QQueue<QString> fileNames;                 // "" answers "cancelled"
    QQueue<QSharedPointer<QPrinter>> printers; // null answers "cancelled"
    QQueue<QList<int>> pageSets;               // empty answers "cancelled"
    QStringList pageTitles;                    // titles of the page questions asked, in order
    QStringList fileCaptions;                  // captions of the file questions asked, in order
    QStringList fileFilters;                   // their filters
    QStringList suggestedPaths;                // their suggested paths
    int printerQuestions = 0;
    QQueue<bool> cancelRest;    // answers to "cancel the rest of the order?" (none: go on)
    QList<int> cancelRestAsked; // the remaining documents each time it was asked
    // Called at each file question before it is answered; a test may abort an operation here, as
    // the user would while the dialog is open.
    std::function<void()> whileFileDialogOpen;

    QString saveFileName(const QString &caption, const QString &suggestedPath, const QString &filter) override
    {
        fileCaptions << caption;
        fileFilters << filter;
        suggestedPaths << suggestedPath;
        if (whileFileDialogOpen)
            whileFileDialogOpen();
        return fileNames.isEmpty() ? QString() : fileNames.dequeue();
    }

    bool cancelRestOfOrder(const QString &, int remaining) override
    {
        cancelRestAsked << remaining;
        return !cancelRest.isEmpty() && cancelRest.dequeue();
    }

    QSharedPointer<QPrinter> choosePrinter() override
    {
        ++printerQuestions;
        return printers.isEmpty() ? QSharedPointer<QPrinter>() : printers.dequeue();
    }

    QList<int> choosePages(QWidget *, const QString &title, int, int) override
    {
        pageTitles << title;
        return pageSets.isEmpty() ? QList<int>() : pageSets.dequeue();
    }

    int questions() const { return fileCaptions.size() + printerQuestions + pageTitles.size(); }

    // A printer that writes a PDF file, as the print dialog's "print to file" gives.
    static QSharedPointer<QPrinter> pdfPrinter(const QString &path)
    {
        auto printer = QSharedPointer<QPrinter>::create(QPrinter::HighResolution);
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(path);
        printer->setPageSize(QPageSize(QPageSize::A4));
        return printer;
    }
};
