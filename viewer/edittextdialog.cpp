/*
 * Wraps the designer form in a window-modal dialog. The constructor builds the form and relabels
 * its buttons through tr(); setLabelText() sets the prompt, and text() reads back what was typed
 * as plain text.
 */
#include "viewer/edittextdialog.h"

#include "ui_edittextdialog.h"

#include <QPushButton>

EditTextDialog::EditTextDialog(QWidget *parent) : QDialog(parent), m_ui(new Ui::EditTextDialog)
{
    m_ui->setupUi(this);
    setWindowModality(Qt::WindowModal);
    setSizeGripEnabled(false);
    m_ui->buttonBox->button(QDialogButtonBox::Ok)->setText(tr("Ok"));
    m_ui->buttonBox->button(QDialogButtonBox::Cancel)->setText(tr("Cancel"));
}

EditTextDialog::~EditTextDialog()
{
    delete m_ui;
}

void EditTextDialog::setLabelText(const QString &text)
{
    m_ui->label->setText(text);
}

QString EditTextDialog::text() const
{
    return m_ui->plainTextEdit->toPlainText();
}
