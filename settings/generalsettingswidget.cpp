/*
 * The language group of the settings form. reload fills the combo box from a new TranslationModel
 * and selects the stored language, or the row of the empty locale when that language is not
 * listed, and records that row in m_savedIndex. isChanged compares the current row with it, submit
 * stores the chosen locale and moves m_savedIndex, and revert returns the box to it. A language
 * change retranslates the captions and rebuilds the list.
 */
#include "settings/generalsettingswidget.h"

#include "app/folvanesettings.h"
#include "settings/translationmodel.h"

#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

GeneralSettingsWidget::GeneralSettingsWidget(FolvaneSettings *settings, QWidget *parent,
                                             const QString &catalogueFolder)
    : QWidget(parent), m_settings(settings), m_catalogueFolder(catalogueFolder),
      m_captionLabel(new QLabel(this)), m_label(new QLabel(this)), m_comboBox(new QComboBox(this))
{
    setObjectName(QStringLiteral("GeneralSettingsWidget"));
    resize(335, 98);
    m_captionLabel->setObjectName(QStringLiteral("captionLabel"));
    m_label->setObjectName(QStringLiteral("label"));
    m_comboBox->setObjectName(QStringLiteral("comboBoxInterfaceLanguage"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_captionLabel);
    auto *line = new QFrame(this);
    line->setObjectName(QStringLiteral("line"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    layout->addWidget(line);
    auto *row = new QHBoxLayout;
    row->addWidget(m_label);
    row->addWidget(m_comboBox);
    // The label names the list for screen readers.
    m_label->setBuddy(m_comboBox);
    row->addStretch();
    // The row gets stretch factor 10 within the vertical layout.
    layout->addLayout(row, 10);
    retranslate();
    reload();
}

void GeneralSettingsWidget::retranslate()
{
    m_captionLabel->setText(tr("Application settings"));
    m_label->setText(tr("Interface language:"));
}

void GeneralSettingsWidget::reload()
{
    // Disconnecting first keeps setModel and setCurrentIndex below from emitting changed while the
    // list is rebuilt.
    disconnect(m_comboBox, nullptr, this, nullptr);
    TranslationModel *old = m_model;
    m_model = m_catalogueFolder.isEmpty() ? new TranslationModel(this)
                                          : new TranslationModel(m_catalogueFolder, this);
    m_comboBox->setModel(m_model);
    // The old model is deleted only after the combo box has switched to the new one.
    delete old;
    const int stored = m_model->indexOfLocale(m_settings->language());
    // For example, a stored language missing from the catalogues selects the empty-locale row.
    m_savedIndex = stored >= 0 ? stored : m_model->indexOfLocale(QString());
    m_comboBox->setCurrentIndex(m_savedIndex);
    connect(m_comboBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &GeneralSettingsWidget::changed);
}

bool GeneralSettingsWidget::isChanged() const
{
    return m_comboBox->currentIndex() != m_savedIndex;
}

bool GeneralSettingsWidget::submit()
{
    if (!isChanged())
        return false;
    m_savedIndex = m_comboBox->currentIndex();
    // Column 1 of the model holds the locale code of the chosen row.
    const QString locale = m_model->data(m_model->index(m_savedIndex, 1)).toString();
    m_settings->setLanguage(locale);
    return true;
}

void GeneralSettingsWidget::revert()
{
    m_comboBox->setCurrentIndex(m_savedIndex);
}

void GeneralSettingsWidget::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
        // Reloading reselects the stored language, so an unsaved choice is dropped on a language
        // change.
        reload();
    }
    QWidget::changeEvent(event);
}
