#pragma once

#include <QWidget>

class FolvaneSettings;
class GeneralSettingsWidget;
class ProxySettingsWidget;
class QPushButton;

// The application's settings form, embedded in the internal settings page: the logo, the general
// settings (interface language) and the proxy settings, with Save and Cancel enabled only while
// something differs from the stored settings.
class SettingsDialog : public QWidget
{
    Q_OBJECT

public:
    // Language and proxy are saved through settings, the client's one store (not null); the
    // synchronisation and the open viewers hear the changes there.
    explicit SettingsDialog(FolvaneSettings *settings, QWidget *parent = nullptr);
    // For tests: the parts made by the caller.
    SettingsDialog(GeneralSettingsWidget *general, ProxySettingsWidget *proxy, QWidget *parent = nullptr);

    GeneralSettingsWidget *generalWidget() const { return m_widgetGeneral; }
    ProxySettingsWidget *proxyWidget() const { return m_widgetProxy; }
    QPushButton *saveButton() const { return m_saveButton; }
    QPushButton *cancelButton() const { return m_cancelButton; }

protected:
    void changeEvent(QEvent *event) override;

private slots:
    void checkChanges();
    void applyChanges();
    void cancelChanges();

private:
    void build();
    void retranslate();

    GeneralSettingsWidget *m_widgetGeneral = nullptr;
    ProxySettingsWidget *m_widgetProxy = nullptr;
    QPushButton *m_saveButton = nullptr;
    QPushButton *m_cancelButton = nullptr;
};
