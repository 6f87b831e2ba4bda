/*
 * A dialog with two check boxes whose ticks are read from QSettings at construction and written
 * back when the dialog is accepted, before the ticked stores are cleared. Cancel goes straight to
 * QDialog::reject, so neither the choices nor the stores change. The cookie jar and cache pointers
 * may be null; a ticked box for a null store then clears nothing.
 */
#include "settings/clearlocaldata.h"

#include "network/networkcookiejarex.h"

#include <QAbstractNetworkCache>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

namespace {
// The constructor and accept must both use this group, or the remembered ticks would not be found
// again.
const char *const ChoicesGroup = "clearsaveddata";
}

ClearLocalData::ClearLocalData(NetworkCookieJarEx *cookieJar, QAbstractNetworkCache *cache, QWidget *parent)
    : QDialog(parent, Qt::WindowTitleHint | Qt::WindowSystemMenuHint), m_cookiesCheckBox(new QCheckBox(this)),
      m_cacheCheckBox(new QCheckBox(this)), m_caption(new QLabel(this)), m_cookieJar(cookieJar),
      m_cache(cache)
{
    setObjectName(QStringLiteral("ClearLocalData"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_caption);
    layout->addWidget(m_cookiesCheckBox);
    layout->addWidget(m_cacheCheckBox);

    // The choices live in the native settings, apart from the versioned settings file.
    QSettings choices;
    choices.beginGroup(QLatin1String(ChoicesGroup));
    // Both defaults are true, so on first use both boxes are ticked.
    m_cookiesCheckBox->setChecked(choices.value(QStringLiteral("cookies"), true).toBool());
    m_cacheCheckBox->setChecked(choices.value(QStringLiteral("cache"), true).toBool());

    auto *buttons = new QDialogButtonBox(this);
    // The buttons start without text; retranslate gives them their labels.
    m_clearButton = buttons->addButton(QString(), QDialogButtonBox::AcceptRole);
    m_clearButton->setDefault(true);
    m_cancelButton = buttons->addButton(QString(), QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);
    // Accepted goes to the overridden accept, so the ticks are saved and the stores cleared;
    // rejected bypasses it.
    connect(buttons, &QDialogButtonBox::accepted, this, &ClearLocalData::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    m_clearButton->setFocus();
    // The dialog takes its layout's size hint and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    retranslate();
}

void ClearLocalData::retranslate()
{
    setWindowTitle(tr("Clear private data"));
    m_caption->setText(tr("Clear the following items:"));
    m_cookiesCheckBox->setText(tr("&Cookies"));
    m_cacheCheckBox->setText(tr("C&ache"));
    m_clearButton->setText(tr("Clear &Saved Data"));
    m_cancelButton->setText(tr("&Cancel"));
}

void ClearLocalData::accept()
{
    {
        // The inner scope destroys this QSettings object, writing its changes, before any clearing
        // starts.
        QSettings choices;
        choices.beginGroup(QLatin1String(ChoicesGroup));
        choices.setValue(QStringLiteral("cookies"), m_cookiesCheckBox->isChecked());
        choices.setValue(QStringLiteral("cache"), m_cacheCheckBox->isChecked());
    }
    // The ticks are saved even when both boxes are clear; the dialog then only closes.
    if (m_cookiesCheckBox->isChecked() && m_cookieJar)
        m_cookieJar->clearAll();
    if (m_cacheCheckBox->isChecked() && m_cache)
        m_cache->clear();
    QDialog::accept();
}

void ClearLocalData::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QDialog::changeEvent(event);
}
