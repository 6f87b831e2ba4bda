#pragma once

#include <QWidget>

class FolvaneSettings;
class QComboBox;
class QFrame;
class QLabel;
class TranslationModel;

// The general group of the settings form: the interface language.
class GeneralSettingsWidget : public QWidget
{
    Q_OBJECT

public:
    // Saving a language stores it in settings, which applies it (and the synchronisation posts it).
    // catalogueFolder is where the catalogues are looked for (empty: the application's).
    explicit GeneralSettingsWidget(FolvaneSettings *settings, QWidget *parent = nullptr,
                                   const QString &catalogueFolder = QString());

    bool isChanged() const;
    QComboBox *languageBox() const { return m_comboBox; }

public slots:
    bool submit();
    void revert();

signals:
    void changed();

protected:
    void changeEvent(QEvent *event) override;

private:
    void retranslate();
    void reload();

    FolvaneSettings *m_settings;
    QString m_catalogueFolder;
    QLabel *m_captionLabel;
    QLabel *m_label;
    QComboBox *m_comboBox;
    TranslationModel *m_model = nullptr;
    int m_savedIndex = 0;
};
