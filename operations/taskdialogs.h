#pragma once

#include <QPointer>
#include <QSharedPointer>
#include <QString>
#include <QWidget>

class QPrinter;

// The modal questions that tasks and the order desk ask the user: a file to save to and a printer.
// The desk owns one; the product uses WidgetTaskDialogs, tests install an object that answers at once.
class TaskDialogs
{
public:
    virtual ~TaskDialogs();

    // A path to save to, or an empty text when the user cancelled. `suggestedPath` is the folder or
    // file the dialog opens with; `filter` uses QFileDialog's syntax ("Pdf files (*.pdf);;All Files (*)").
    virtual QString saveFileName(const QString &caption, const QString &suggestedPath,
                                 const QString &filter) = 0;
    // The printer the user picked (high resolution, A4 portrait unless changed), or null when cancelled.
    virtual QSharedPointer<QPrinter> choosePrinter() = 0;

    // The window the dialogs are modal to; may stay null (the dialogs then have no parent).
    void setParentWidget(QWidget *parent) { m_parentWidget = parent; }
    QWidget *parentWidget() const { return m_parentWidget; }

private:
    QPointer<QWidget> m_parentWidget;
};

// The real dialogs: QFileDialog and QPrintDialog.
class WidgetTaskDialogs : public TaskDialogs
{
public:
    QString saveFileName(const QString &caption, const QString &suggestedPath,
                         const QString &filter) override;
    QSharedPointer<QPrinter> choosePrinter() override;
};
