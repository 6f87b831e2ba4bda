#pragma once

// Answers the document viewer's modal questions at once, from queues filled by the test.

#include "viewer/viewerdialogs.h"

#include <QList>
#include <QQueue>
#include <QStringList>
#include <QtTest>

class ViewerDialogAnswers : public ViewerDialogs
{
public:
    QQueue<QString> comments;    // a null string cancels
    QQueue<QList<int>> pageSets; // an empty list cancels
    QStringList titles;          // every question's title, in order
    QStringList warnings;
    bool cancelWaits = false; // the reader cancels every wait box
    int waits = 0;

    bool askComment(QWidget *, const QString &title, const QString &, QString *comment) override
    {
        titles.append(title);
        const QString answer = comments.isEmpty() ? QString() : comments.dequeue();
        if (answer.isNull())
            return false;
        *comment = answer;
        return true;
    }
    QList<int> choosePages(QWidget *, const QString &title, int, int) override
    {
        titles.append(title);
        return pageSets.isEmpty() ? QList<int>() : pageSets.dequeue();
    }
    void warn(QWidget *, const QString &text) override { warnings.append(text); }
    bool waitUntil(QWidget *, const QString &text, const std::function<bool()> &done) override
    {
        ++waits;
        titles.append(text);
        if (cancelWaits)
            return false;
        return QTest::qWaitFor(done, 20000);
    }
};
