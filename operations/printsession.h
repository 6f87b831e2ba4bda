#pragma once

#include <QSharedPointer>
#include <QString>

class QPrinter;

// The printer the user chose for one print request, and what the jobs on it have written so far.
// The print jobs of an order share one session, so that with "print to file" the order ends in one
// file: the first job that completes replaces the chosen file, every later one appends its pages.
// A printer of the printing system takes each job on its own.
class PrintSession
{
public:
    explicit PrintSession(QSharedPointer<QPrinter> printer) : m_printer(std::move(printer)) {}

    QSharedPointer<QPrinter> printer() const { return m_printer; }

    // True once a job of this session has put `file` in place: the next job to that file appends.
    bool hasWrittenFile(const QString &file) const { return !file.isEmpty() && file == m_writtenFile; }
    void setFileWritten(const QString &file) { m_writtenFile = file; }

private:
    QSharedPointer<QPrinter> m_printer;
    QString m_writtenFile;
};
