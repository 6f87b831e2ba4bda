#pragma once

#include "app/credentialstore.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <memory>

class QByteArray;
class QNetworkProxy;
class QSettings;

// Typed access to the user's persistent settings: one INI file, every key under the group of this
// version ("2.4"). The client has exactly one store, made by its start-up from the settings folder
// and the credential store it was given, and everything that reads or writes the file goes through
// it. Each call opens its own QSettings object and caches nothing but the proxy password.
//
// The proxy password is the exception to "everything in the INI file": it lives in the desktop's
// credential store, and only for the session when no credential store answers.
//
// The preferences are declared once, in the table that preferences() returns: the ones that follow
// the customer through the store (they have a name in the settings text) and the window layout the
// client keeps for itself. Every change of one is announced by changed(), so that the
// synchronisation and open viewers follow it without asking; storing the value in effect writes
// nothing and announces nothing.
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
        // The window layout: byte arrays of the widgets' own saveGeometry()/saveState(), not part
        // of the settings text.
        MainWindowGeometry,
        MainWindowState,
        OperationsPanelHeaderState,
        DocumentSplitterState,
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

    // The store of the settings file in directory (empty: defaultDirectory()). The proxy password
    // goes to credentials (null: the desktop's keyring, asked on first need). Makes sure the folder
    // and the file are the user's alone (0700 and 0600).
    explicit FolvaneSettings(const QString &directory = QString(),
                             std::unique_ptr<CredentialStore> credentials = nullptr,
                             QObject *parent = nullptr);
    ~FolvaneSettings() override;

    // The folder of the settings file when the start-up names none: the user's configuration folder
    // and the organization's sub-folder, as Qt places a user-scope INI file of the application's
    // names (~/.config/OMBRI). The only place that computes it.
    static QString defaultDirectory();

    static QString settingsGroup();
    static QStringList previousVersionGroups();

    // The folder of the settings file; the debug log, the cookies and the disk cache live there too.
    QString settingsDirectory() const { return m_directory; }
    QString fileName() const;
    // A QSettings object on the settings file, outside any group.
    std::unique_ptr<QSettings> openFile() const;

    bool debugOutput() const;
    void setDebugOutput(bool on);

    // The first read may ask the credential store, or move an older version's password into it.
    QNetworkProxy proxy() const;
    void setProxy(const QNetworkProxy &proxy);

    // The preference table, in the order of the settings text.
    static const QVector<PreferenceInfo> &preferences();
    static const PreferenceInfo &preferenceInfo(Preference preference);
    // True for the rows of the window layout (byte arrays the widgets save and restore themselves).
    static bool isWindowLayout(Preference preference);

    // The stored value converted to the preference's type, or its default.
    QVariant value(Preference preference) const;
    // Stores the value (converted to the preference's type) and announces it with changed() when it
    // differs from what was in effect; the value in effect is neither written nor announced.
    // Storing a new language also reloads the catalogues.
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

    QByteArray mainWindowGeometry() const { return value(Preference::MainWindowGeometry).toByteArray(); }
    void setMainWindowGeometry(const QByteArray &geometry)
    {
        setValue(Preference::MainWindowGeometry, geometry);
    }
    QByteArray mainWindowState() const { return value(Preference::MainWindowState).toByteArray(); }
    void setMainWindowState(const QByteArray &state) { setValue(Preference::MainWindowState, state); }
    // Null when the panel's header was never saved.
    QByteArray operationsPanelHeaderState() const
    {
        return value(Preference::OperationsPanelHeaderState).toByteArray();
    }
    void setOperationsPanelHeaderState(const QByteArray &state)
    {
        setValue(Preference::OperationsPanelHeaderState, state);
    }
    QByteArray documentSplitterState() const
    {
        return value(Preference::DocumentSplitterState).toByteArray();
    }
    void setDocumentSplitterState(const QByteArray &state)
    {
        setValue(Preference::DocumentSplitterState, state);
    }

    void migrateFromPreviousVersion();

    // Makes the stored proxy the application's proxy. The start-up calls it once; setProxy() and
    // the migration call it after each change, so every stored proxy takes effect at once.
    void applyProxy() const;

    // True when the last attempt to keep the proxy password in the credential store failed, so the
    // password lives for this session only; the proxy page tells the user.
    bool proxyPasswordIsSessionOnly() const { return m_password.sessionOnly; }
    QString proxyPasswordError() const { return m_password.error; }

signals:
    void changed(FolvaneSettings::Preference preference, const QVariant &value);

private:
    // The proxy password of this session. It mirrors what the credential store holds, and it is
    // the only copy when the store does not answer.
    struct PasswordState
    {
        bool loaded = false;
        QString password;
        bool sessionOnly = false;
        QString error;
    };

    void protectSettingsFile() const;
    QVariant readValue(const QString &name, const QVariant &defaultValue) const;
    void writeValue(const QString &name, const QVariant &value) const;
    // Writes the typed value whether or not it changed, then announces a change.
    void storeValue(const PreferenceInfo &info, const QVariant &typed, const QVariant &before);
    CredentialStore *credentialStore() const;
    void noteStoreResult(bool failed, const QString &error) const;
    bool storePassword(const QString &password) const;
    QString loadPassword() const;

    QString m_directory;
    // The password and its store are what proxy() reads on demand.
    mutable std::unique_ptr<CredentialStore> m_credentials;
    mutable PasswordState m_password;
};
