#pragma once

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QSizeF>
#include <QString>

class QThread;

// What puts the page images of a print task on paper. A performer serves one job at a time:
// begin(), printImage() for each page, then end() or abort(); an order runs several jobs on one
// performer in turn. Results come back as signals: began(), printed() after each page, error(text)
// for any failure, and moved() once returnToMainThread() is done.
class AbstractPrintPerformer : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    virtual QString printerName() const = 0;
    // A new performer without parent on the same printer.
    virtual AbstractPrintPerformer *clone() const = 0;
    // Size in pixels of the page image to ask the server for.
    virtual QSizeF pageSize() = 0;
    virtual bool isGrayscale() const = 0;
    // Called once the print task has started its printer thread.
    virtual void moveToPrinterThread(QThread *thread) = 0;

public slots:
    virtual void begin(QString documentFileName, QString documentTitle) = 0;
    virtual void printImage(QByteArray page, QImage image) = 0;
    virtual void abort() = 0;
    virtual void end() = 0;
    virtual void returnToMainThread() = 0;

signals:
    void began();
    void printed();
    void error(QString text = QString());
    void moved();
};
