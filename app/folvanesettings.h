#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class CredentialStore;
class QByteArray;
class QNetworkProxy;
class QSettings;

// Typed access to the user's persistent settings: one INI file in the user's scope, every key under
// the group of this version ("2.4"). Each call opens its own QSettings object and caches nothing, so
// the main window, the operations panel and the document widget may use the same file directly.
//
// The proxy password is the exception to "everything in the INI file": it lives in the desktop's
// credential store, and only for the session when no credential store answers.
//
// All calls come from the main thread.
class FolvaneSettings : public QObject
{
    Q_OBJECT

public:
    explicit FolvaneSettings(QObject *parent = nullptr);
    ~FolvaneSettings() override;

    static QString organizationName() { return QStringLiteral("OMBRI"); }
    static QString applicationName() { return QStringLiteral("Folvane"); }

    static QString settingsGroup();
    static QString settingsDirectory();
    static QStringList previousVersionGroups();
    // A QSettings object on the settings file, outside any group. For the parts of the program that
    // keep their own keys in the same file; they enter settingsGroup() themselves.
    static std::unique_ptr<QSettings> openSettingsFile();

    static bool debugOutput();
    void setDebugOutput(bool on);

    QNetworkProxy proxy() const;
    void setProxy(const QNetworkProxy &proxy);

    QString language() const;
    void setLanguage(const QString &code);

    void setMainWindowGeometry(const QByteArray &geometry);

    bool operationsPanelVisible() const;
    void setOperationsPanelVisible(bool visible);
    bool showLeftSidePanel() const;
    void setShowLeftSidePanel(bool show);
    int subTabNum() const;
    void setSubTabNum(int index);
    int pushedScaleButton() const;
    void setPushedScaleButton(int button);
    bool colorIsInverted() const;
    void setColorIsInverted(bool inverted);

    void migrateFromPreviousVersion();

    // The credential store for the proxy password, process-wide. Without a call the desktop's
    // keyring is used on first need. Replacing the store forgets the session's password.
    static void setCredentialStore(std::unique_ptr<CredentialStore> store);
    // True when the last attempt to keep the proxy password in the credential store failed, so the
    // password lives for this session only; the proxy page tells the user.
    static bool proxyPasswordIsSessionOnly();
    static QString proxyPasswordError();

    // Makes sure the settings folder and file are the user's alone (0700 and 0600).
    static void protectSettingsFile();
};

// Makes the stored proxy the application's proxy. Called at start-up and by setProxy.
void applyProxySettings();
