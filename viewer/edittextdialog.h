#pragma once

#include <QDialog>

namespace Ui {
class EditTextDialog;
}

// Asks for a short text, such as a bookmark comment.
class EditTextDialog : public QDialog
{
    Q_OBJECT

public:
    explicit EditTextDialog(QWidget *parent = nullptr);
    ~EditTextDialog() override;

    void setLabelText(const QString &text);
    QString text() const;

private:
    Ui::EditTextDialog *m_ui;
};
