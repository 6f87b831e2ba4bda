#pragma once

#include <QList>
#include <QPointer>
#include <QSharedPointer>
#include <QString>
#include <QWidget>

class QPrinter;

// The modal questions that tasks and the order desk ask the user: a file to save to, a printer and
// the pages to print or copy.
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
    // The pages the user typed for a document of pages firstPage..lastPage, in the order typed, or an
    // empty list when cancelled. `parent` is the window asking (the viewer); `title` names the action.
    virtual QList<int> choosePages(QWidget *parent, const QString &title, int firstPage, int lastPage) = 0;
    // Asked when the user cancelled the file or printer question of one document of an order while
    // `remaining` more documents wait: true to cancel the rest of the order, false to go on.
    virtual bool cancelRestOfOrder(const QString &orderNumber, int remaining) = 0;

    // The window the dialogs are modal to; may stay null (the dialogs then have no parent).
    void setParentWidget(QWidget *parent) { m_parentWidget = parent; }
    QWidget *parentWidget() const { return m_parentWidget; }

private:
    QPointer<QWidget> m_parentWidget;
};

// The real dialogs: QFileDialog, QPrintDialog, SetOfPagesDialog and a message box.
class WidgetTaskDialogs : public TaskDialogs
{
public:
    QString saveFileName(const QString &caption, const QString &suggestedPath,
                         const QString &filter) override;
    QSharedPointer<QPrinter> choosePrinter() override;
    QList<int> choosePages(QWidget *parent, const QString &title, int firstPage, int lastPage) override;
    bool cancelRestOfOrder(const QString &orderNumber, int remaining) override;
};
