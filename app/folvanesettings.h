#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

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
// The preferences that follow the customer through the store are declared once, in the table that
// preferences() returns; each has a typed accessor pair below, and every change of one is announced
// by changed(), so that the synchronisation and open viewers follow it without asking.
//
// All calls come from the main thread.
class FolvaneSettings : public QObject
{
    Q_OBJECT

public:
    enum class Preference
    {
        Language,
        ShowLeftSidePanel,
        SubTabNum,
        PushedScaleButton,
        ColorIsInverted,
        OperationsPanelVisible,
        ViewMode,
    };
    Q_ENUM(Preference)

    // One row of the preference table.
    struct PreferenceInfo
    {
        Preference preference;
        // Below the version group.
        QString key;
        QMetaType::Type type;
        // The name in the settings text exchanged with the store; empty when the preference is
        // stored and announced but not part of the text.
        QByteArray scriptName;
        QVariant defaultValue;
    };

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

    // The preference table, in the order of the settings text.
    static const QVector<PreferenceInfo> &preferences();
    static const PreferenceInfo &preferenceInfo(Preference preference);

    // The stored value converted to the preference's type, or its default.
    QVariant value(Preference preference) const;
    // Stores the value (converted to the preference's type) and announces it with changed() when it
    // differs from what was in effect. Storing the language also reloads the catalogues.
    void setValue(Preference preference, const QVariant &value);

    QString language() const { return value(Preference::Language).toString(); }
    void setLanguage(const QString &code) { setValue(Preference::Language, code); }
    bool operationsPanelVisible() const { return value(Preference::OperationsPanelVisible).toBool(); }
    void setOperationsPanelVisible(bool visible) { setValue(Preference::OperationsPanelVisible, visible); }
    bool showLeftSidePanel() const { return value(Preference::ShowLeftSidePanel).toBool(); }
    void setShowLeftSidePanel(bool show) { setValue(Preference::ShowLeftSidePanel, show); }
    int subTabNum() const { return value(Preference::SubTabNum).toInt(); }
    void setSubTabNum(int index) { setValue(Preference::SubTabNum, index); }
    int pushedScaleButton() const { return value(Preference::PushedScaleButton).toInt(); }
    void setPushedScaleButton(int button) { setValue(Preference::PushedScaleButton, button); }
    bool colorIsInverted() const { return value(Preference::ColorIsInverted).toBool(); }
    void setColorIsInverted(bool inverted) { setValue(Preference::ColorIsInverted, inverted); }
    // The viewer's page layout ("single", "continuous" or "facing"); kept on this computer only.
    QString viewMode() const { return value(Preference::ViewMode).toString(); }
    void setViewMode(const QString &mode) { setValue(Preference::ViewMode, mode); }

    void setMainWindowGeometry(const QByteArray &geometry);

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

signals:
    void changed(FolvaneSettings::Preference preference, const QVariant &value);
};

// Makes the stored proxy the application's proxy. Called at start-up and by setProxy.
void applyProxySettings();
