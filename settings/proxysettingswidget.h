#pragma once

#include <QNetworkProxy>
#include <QUrl>
#include <QWidget>

class FolvaneSettings;
class ProxySettingsModel;
class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QSpinBox;
class QToolButton;

// The proxy group of the settings form: automatic (the system's settings), direct, or an HTTP or
// SOCKS5 proxy with optional authentication, with import from other programs of the user and a
// feedback link. Saved changes take effect at the next start.
class ProxySettingsWidget : public QWidget
{
    Q_OBJECT

public:
    // model: the import sources (null: the user's own, read now).
    ProxySettingsWidget(FolvaneSettings *settings, QWidget *parent = nullptr,
                        ProxySettingsModel *model = nullptr);

    bool isChanged() const;
    QNetworkProxy currentProxy() const;
    void setProxyToForm(const QNetworkProxy &proxy);

    // The support page address that carries the proxy description (never a password).
    QUrl feedbackUrl() const;
    static QString describeProxy(const QString &caption, const QNetworkProxy &proxy);

    QMenu *importMenu() const { return m_importMenu; }

public slots:
    bool submit();
    void revert();

signals:
    void changed();

protected slots:
    void detectSettingsChecked(bool isChecked);
    void setControlsState(int typeIndex);
    void importToolButtonItemPressed(QAction *action);
    void showRestartLabel();
    void sendFeedback();

protected:
    void changeEvent(QEvent *event) override;

private:
    void retranslate();
    void updateSessionOnlyLabel();

    FolvaneSettings *m_settings;
    QNetworkProxy m_savedProxy;
    ProxySettingsModel *m_importModel;
    QMenu *m_importMenu;
    QLabel *m_captionLabel;
    QCheckBox *m_detectSettingsCheckBox;
    QToolButton *m_importToolButton;
    QLabel *m_typeLabel;
    QComboBox *m_typeComboBox;
    QLabel *m_hostLabel;
    QLineEdit *m_hostLineEdit;
    QLabel *m_portLabel;
    QSpinBox *m_portSpinBox;
    QCheckBox *m_authCheckBox;
    QLabel *m_loginLabel;
    QLineEdit *m_loginLineEdit;
    QLabel *m_passwordLabel;
    QLineEdit *m_passwordLineEdit;
    QLabel *m_sessionOnlyLabel;
    QWidget *m_warningWidget;
    QLabel *m_shouldRestartLabel;
    QLabel *m_feedbackLabel;
};
