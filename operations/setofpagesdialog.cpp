/*
 * Implements the page-set dialog: a validator lets the line edit take only what can still become a
 * comma-ended list of numbers and ranges, and the OK button is enabled only while the edit holds
 * text. accept() turns the text into pages through parsePages. If any entry lies outside the
 * document's range, it keeps the dialog open and shows a reused window-modal message box.
 */
#include "operations/setofpagesdialog.h"
#include "ui_setofpagesdialog.h"

#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>

namespace {

// Numbers of one to four digits without a leading zero, alone or as "a-b", each entry followed by
// ","; input that is only the beginning of such a list stays typable.
const char *const PagesPattern = R"(((((?![0])\d{1,4}\-(?![0])\d{1,4}\,)|((?![0])\d{1,4}\,))+))";

} // namespace

SetOfPagesDialog::SetOfPagesDialog(int firstPage, int lastPage, QWidget *parent)
    : QDialog(parent), m_ui(new Ui::SetOfPagesDialogClass), m_firstPage(firstPage), m_lastPage(lastPage)
{
    m_ui->setupUi(this);
    setFixedSize(351, 109);
    m_ui->m_editPages->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QString::fromLatin1(PagesPattern)), this));
    connect(m_ui->m_editPages, &QLineEdit::textChanged, this, &SetOfPagesDialog::validateInput);
    connect(m_ui->buttonBox, &QDialogButtonBox::accepted, this, &SetOfPagesDialog::accept);
    connect(m_ui->buttonBox, &QDialogButtonBox::rejected, this, &SetOfPagesDialog::reject);
    // Run once here so that OK starts disabled for the empty edit, before any textChanged arrives.
    validateInput();
}

SetOfPagesDialog::~SetOfPagesDialog()
{
    delete m_ui;
}

bool SetOfPagesDialog::parsePages(const QString &text, int firstPage, int lastPage, QList<int> *pages)
{
    pages->clear();
    // SkipEmptyParts drops the empty piece after the trailing comma the validator asks for:
    // "2-5,8," gives "2-5" and "8".
    const QStringList parts = text.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        const int dash = part.indexOf(QLatin1Char('-'));
        // A part that does not parse counts as page 0 and so lies outside every range.
        const int a = (dash < 0 ? part : part.left(dash)).toInt();
        const int b = (dash < 0 ? part : part.mid(dash + 1)).toInt();
        if (qMin(a, b) < firstPage || qMax(a, b) > lastPage)
            return false;
        const int step = a <= b ? 1 : -1;
        // Walks from a to b inclusive in either direction, so "5-2" appends 5, 4, 3, 2; a single
        // number has a equal to b and is appended once.
        for (int page = a;; page += step) {
            pages->append(page);
            if (page == b)
                break;
        }
    }
    return true;
}

void SetOfPagesDialog::accept()
{
    if (!parsePages(m_ui->m_editPages->text(), m_firstPage, m_lastPage, &m_pages)) {
        // parsePages may have left the pages of earlier entries in the list, so it is emptied
        // before the dialog stays open.
        m_pages.clear();
        if (!m_rangeMessage) {
            // Made on the first failed check only and reused on later ones.
            m_rangeMessage =
                new QMessageBox(QMessageBox::Critical, QString(), QString(), QMessageBox::Ok, this);
            m_rangeMessage->setWindowModality(Qt::WindowModal);
        }
        m_rangeMessage->setText(
            tr("You should choose pages in range %1-%2.").arg(m_firstPage).arg(m_lastPage));
        m_rangeMessage->open();
        return;
    }
    QDialog::accept();
}

void SetOfPagesDialog::validateInput()
{
    // Only emptiness is checked here; the range check waits for accept().
    m_ui->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(!m_ui->m_editPages->text().isEmpty());
}
