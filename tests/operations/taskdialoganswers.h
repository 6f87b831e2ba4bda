#pragma once

// Answers for the modal questions of tasks and the order desk, given in advance by a test. Each
// question takes the next answer of its list; an exhausted list answers "cancelled".

#include "operations/taskdialogs.h"

#include <QPrinter>
#include <QQueue>
#include <QSharedPointer>
#include <QStringList>

class TaskDialogAnswers : public TaskDialogs
{
public:
    QQueue<QString> fileNames;                 // "" answers "cancelled"
    QQueue<QSharedPointer<QPrinter>> printers; // null answers "cancelled"
    QStringList fileCaptions;                  // captions of the file questions asked, in order
    QStringList fileFilters;                   // their filters
    QStringList suggestedPaths;                // their suggested paths
    int printerQuestions = 0;

    QString saveFileName(const QString &caption, const QString &suggestedPath, const QString &filter) override
    {
        fileCaptions << caption;
        fileFilters << filter;
        suggestedPaths << suggestedPath;
        return fileNames.isEmpty() ? QString() : fileNames.dequeue();
    }

    QSharedPointer<QPrinter> choosePrinter() override
    {
        ++printerQuestions;
        return printers.isEmpty() ? QSharedPointer<QPrinter>() : printers.dequeue();
    }

    int questions() const { return fileCaptions.size() + printerQuestions; }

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
