#pragma once

#include <QList>
#include <QString>

#include <functional>

class QWidget;

// The modal questions of the document viewer: a bookmark comment, a set of pages, a warning, and
// the "please wait" box shown while the bookmarks or the cart are read. The product uses
// WidgetViewerDialogs; tests install an object that answers at once.
class ViewerDialogs
{
public:
    virtual ~ViewerDialogs();

    // The comment for a new bookmark; false when the reader cancelled.
    virtual bool askComment(QWidget *parent, const QString &title, const QString &label,
                            QString *comment) = 0;
    // The pages the reader chose between firstPage and lastPage; empty when cancelled.
    virtual QList<int> choosePages(QWidget *parent, const QString &title, int firstPage, int lastPage) = 0;
    virtual void warn(QWidget *parent, const QString &text) = 0;
    // Shows a modal box with the text and a Cancel button while events are processed, until done()
    // holds (true) or the reader cancels (false).
    virtual bool waitUntil(QWidget *parent, const QString &text, const std::function<bool()> &done) = 0;
};

// The real dialogs: EditTextDialog, SetOfPagesDialog and message boxes.
class WidgetViewerDialogs : public ViewerDialogs
{
public:
    bool askComment(QWidget *parent, const QString &title, const QString &label, QString *comment) override;
    QList<int> choosePages(QWidget *parent, const QString &title, int firstPage, int lastPage) override;
    void warn(QWidget *parent, const QString &text) override;
    bool waitUntil(QWidget *parent, const QString &text, const std::function<bool()> &done) override;
};
