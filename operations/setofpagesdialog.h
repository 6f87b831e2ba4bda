#pragma once

#include <QDialog>
#include <QList>

namespace Ui {
class SetOfPagesDialogClass;
}
class QMessageBox;

// Asks which pages of a document to print or copy: entries such as "2-5,8,12-18", where a range
// written backwards ("5-2") keeps its order. The line edit only lets through what can still become
// such a list; accept() checks the pages against the document's range and keeps the dialog open,
// with a message box, while they are outside it.
class SetOfPagesDialog : public QDialog
{
    Q_OBJECT

public:
    SetOfPagesDialog(int firstPage, int lastPage, QWidget *parent = nullptr);
    ~SetOfPagesDialog() override;

    // The pages of the accepted text, in the order typed.
    QList<int> pages() const { return m_pages; }

    // Parses `text` as accept() does. Returns false (and leaves `pages` incomplete) when an entry
    // lies outside firstPage..lastPage.
    static bool parsePages(const QString &text, int firstPage, int lastPage, QList<int> *pages);

public slots:
    void accept() override;

protected slots:
    void validateInput();

private:
    Ui::SetOfPagesDialogClass *m_ui;
    QList<int> m_pages;
    int m_firstPage;
    int m_lastPage;
    // Shown window-modal over the dialog, so that the check never runs a nested event loop.
    QMessageBox *m_rangeMessage = nullptr;
};
