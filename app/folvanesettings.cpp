#include "app/folvanesettings.h"

#include "app/folvaneapplication.h"
#include "app/keychaincredentialstore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkProxy>
#include <QSettings>

#include <algorithm>

namespace {

const QString kPasswordKey = QStringLiteral("proxy");

// The proxy password for this process. It mirrors what the credential store holds, and it is the
// only copy when the store does not answer.
struct PasswordState
{
    std::unique_ptr<CredentialStore> store;
    bool loaded = false;
    QString password;
    bool sessionOnly = false;
    QString error;
};

PasswordState &passwordState()
{
    static PasswordState state;
    return state;
}

CredentialStore *credentialStore()
{
    PasswordState &state = passwordState();
    if (!state.store)
        state.store = std::make_unique<KeychainCredentialStore>(FolvaneSettings::applicationName());
    return state.store.get();
}

void noteStoreResult(CredentialStore::Result result, const QString &error)
{
    PasswordState &state = passwordState();
    state.sessionOnly = result == CredentialStore::Result::Failed;
    state.error = state.sessionOnly ? error : QString();
}

// Keeps the password for the session and hands it to the credential store (an empty password
// removes the stored one). Returns whether the credential store holds it now.
bool storePassword(const QString &password)
{
    PasswordState &state = passwordState();
    state.password = password;
    state.loaded = true;
    QString error;
    const CredentialStore::Result result =
        password.isEmpty() ? credentialStore()->deletePassword(kPasswordKey, &error)
                           : credentialStore()->writePassword(kPasswordKey, password, &error);
    noteStoreResult(result, error);
    return result == CredentialStore::Result::Ok;
}

QString loadPassword()
{
    PasswordState &state = passwordState();
    if (!state.loaded) {
        QString password;
        QString error;
        const CredentialStore::Result result =
            credentialStore()->readPassword(kPasswordKey, &password, &error);
        noteStoreResult(result, error);
        state.password = result == CredentialStore::Result::Ok ? password : QString();
        state.loaded = true;
    }
    return state.password;
}

// Earlier versions kept the password as Base64 of its UTF-8 bytes.
QString decodeLegacyPassword(const QByteArray &base64)
{
    return QString::fromUtf8(QByteArray::fromBase64(base64));
}

QString key(const QString &name)
{
    return FolvaneSettings::settingsGroup() + QLatin1Char('/') + name;
}

QVariant readValue(const QString &name, const QVariant &defaultValue)
{
    return FolvaneSettings::openSettingsFile()->value(key(name), defaultValue);
}

void writeValue(const QString &name, const QVariant &value)
{
    FolvaneSettings::openSettingsFile()->setValue(key(name), value);
}

} // namespace

FolvaneSettings::FolvaneSettings(QObject *parent) : QObject(parent)
{
    // changed() may also reach listeners through queued connections.
    qRegisterMetaType<FolvaneSettings::Preference>();
    protectSettingsFile();
}

FolvaneSettings::~FolvaneSettings() = default;

QString FolvaneSettings::settingsGroup()
{
    return QStringLiteral("%1.%2").arg(2).arg(4);
}

QString FolvaneSettings::settingsDirectory()
{
    return QFileInfo(openSettingsFile()->fileName()).absolutePath();
}

QStringList FolvaneSettings::previousVersionGroups()
{
    return {QStringLiteral("1.0")};
}

std::unique_ptr<QSettings> FolvaneSettings::openSettingsFile()
{
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, organizationName(),
                                       applicationName());
}

void FolvaneSettings::protectSettingsFile()
{
    const QString fileName = openSettingsFile()->fileName();
    const QString directory = QFileInfo(fileName).absolutePath();
    QDir().mkpath(directory);
    QFile::setPermissions(directory, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile file(fileName);
    if (!file.exists() && file.open(QIODevice::WriteOnly))
        file.close();
    QFile::setPermissions(fileName, QFile::ReadOwner | QFile::WriteOwner);
}

bool FolvaneSettings::debugOutput()
{
    return readValue(QStringLiteral("Log/DebugOutput"), false).toBool();
}

void FolvaneSettings::setDebugOutput(bool on)
{
    writeValue(QStringLiteral("Log/DebugOutput"), on);
}

QNetworkProxy FolvaneSettings::proxy() const
{
    auto settings = openSettingsFile();
    settings->beginGroup(settingsGroup());
    settings->beginGroup(QStringLiteral("Proxy"));
    const auto type =
        static_cast<QNetworkProxy::ProxyType>(settings->value(QStringLiteral("type"), 0).toInt());
    const QString host = settings->value(QStringLiteral("host")).toString();
    const int port = settings->value(QStringLiteral("port"), 0).toInt();
    const QString user = settings->value(QStringLiteral("user")).toString();
    const QByteArray legacy = settings->value(QStringLiteral("password")).toByteArray();

    QString password;
    PasswordState &state = passwordState();
    if (state.loaded) {
        // The session's copy is current, also when the credential store did not take it.
        password = state.password;
    } else if (!legacy.isEmpty()) {
        // A password in the file, as an older version wrote it: move it into the credential store.
        // While the store does not answer, the file keeps it.
        password = decodeLegacyPassword(legacy);
        if (storePassword(password))
            settings->remove(QStringLiteral("password"));
    } else if (!user.isEmpty()) {
        // Without a user name there is no proxy login, so the credential store is not asked (it
        // may want to be unlocked, which a start without a proxy login should not cause).
        password = loadPassword();
    }
    return QNetworkProxy(type, host, static_cast<quint16>(port), user, password);
}

void FolvaneSettings::setProxy(const QNetworkProxy &proxy)
{
    {
        auto settings = openSettingsFile();
        settings->beginGroup(settingsGroup());
        settings->beginGroup(QStringLiteral("Proxy"));
        settings->setValue(QStringLiteral("type"), static_cast<int>(proxy.type()));
        settings->setValue(QStringLiteral("host"), proxy.hostName());
        settings->setValue(QStringLiteral("port"), static_cast<int>(proxy.port()));
        settings->setValue(QStringLiteral("user"), proxy.user());

        PasswordState &state = passwordState();
        const bool unchanged = state.loaded && !state.sessionOnly && state.password == proxy.password();
        const QByteArray legacy = settings->value(QStringLiteral("password")).toByteArray();
        // An older version's copy in the file stays only while the credential store does not
        // answer and it is still this password.
        if (unchanged || storePassword(proxy.password()) || decodeLegacyPassword(legacy) != proxy.password())
            settings->remove(QStringLiteral("password"));
    }
    applyProxySettings();
}

const QVector<FolvaneSettings::PreferenceInfo> &FolvaneSettings::preferences()
{
    static const QVector<PreferenceInfo> table{
        {Preference::Language, QStringLiteral("Language/locale"), QMetaType::QString, "language", QString()},
        {Preference::ShowLeftSidePanel, QStringLiteral("Main window/Document/showLeftSidePanel"),
         QMetaType::Bool, "leftSideDocPanelIsVisible", true},
        {Preference::SubTabNum, QStringLiteral("Main window/Document/subTabNum"), QMetaType::Int,
         "selectedToolBoxItem", 1},
        {Preference::PushedScaleButton, QStringLiteral("Main window/Document/pushedScaleButton"),
         QMetaType::Int, "pushedScaleButton", 0},
        {Preference::ColorIsInverted, QStringLiteral("Main window/Document/colorIsInverted"), QMetaType::Bool,
         "colorIsInverted", false},
        {Preference::ViewMode, QStringLiteral("Main window/Document/viewMode"), QMetaType::QString,
         QByteArray(), QStringLiteral("single")},
        {Preference::OperationsPanelVisible, QStringLiteral("Main window/OperationsPanel/visible"),
         QMetaType::Bool, QByteArray(), false},
    };
    return table;
}

const FolvaneSettings::PreferenceInfo &FolvaneSettings::preferenceInfo(Preference preference)
{
    const QVector<PreferenceInfo> &table = preferences();
    const auto row = std::find_if(table.cbegin(), table.cend(), [preference](const PreferenceInfo &info) {
        return info.preference == preference;
    });
    Q_ASSERT(row != table.cend());
    return *row;
}

QVariant FolvaneSettings::value(Preference preference) const
{
    const PreferenceInfo &info = preferenceInfo(preference);
    QVariant stored = readValue(info.key, info.defaultValue);
    if (!stored.convert(info.type))
        return info.defaultValue;
    return stored;
}

void FolvaneSettings::setValue(Preference preference, const QVariant &value)
{
    const PreferenceInfo &info = preferenceInfo(preference);
    QVariant typed = value;
    if (!typed.convert(info.type))
        typed = info.defaultValue;
    const QVariant before = this->value(preference);
    // Written also when unchanged: the migration relies on it to create this version's group.
    writeValue(info.key, typed);
    if (preference == Preference::Language) {
        FolvaneApplication::removeTranslators();
        FolvaneApplication::installTranslators();
    }
    if (typed != before)
        emit changed(preference, typed);
}

void FolvaneSettings::setMainWindowGeometry(const QByteArray &geometry)
{
    writeValue(QStringLiteral("Main window/geometry"), geometry);
}

void FolvaneSettings::migrateFromPreviousVersion()
{
    QString oldGroup;
    QStringList parts;
    {
        auto settings = openSettingsFile();
        const QStringList groups = settings->childGroups();
        if (groups.contains(settingsGroup()))
            return;
        for (const QString &group : previousVersionGroups()) {
            if (groups.contains(group)) {
                oldGroup = group;
                break;
            }
        }
        if (oldGroup.isEmpty())
            return;
        settings->beginGroup(oldGroup);
        parts = settings->childGroups();
    }

    // Read the old group through its own object each time: the setters below write to the same
    // file through theirs.
    const auto old = [&oldGroup](const QString &name, const QVariant &defaultValue = QVariant()) {
        return openSettingsFile()->value(oldGroup + QLatin1Char('/') + name, defaultValue);
    };

    if (parts.contains(QStringLiteral("Log")))
        setDebugOutput(old(QStringLiteral("Log/DebugOutput"), false).toBool());

    if (parts.contains(QStringLiteral("Proxy"))) {
        const QByteArray legacy = old(QStringLiteral("Proxy/password")).toByteArray();
        setProxy(
            QNetworkProxy(static_cast<QNetworkProxy::ProxyType>(old(QStringLiteral("Proxy/type"), 0).toInt()),
                          old(QStringLiteral("Proxy/host")).toString(),
                          static_cast<quint16>(old(QStringLiteral("Proxy/port"), 0).toInt()),
                          old(QStringLiteral("Proxy/user")).toString(), decodeLegacyPassword(legacy)));
        // The old group keeps everything else, but not a password in the clear once it is safe.
        if (!legacy.isEmpty() && !proxyPasswordIsSessionOnly())
            openSettingsFile()->remove(oldGroup + QStringLiteral("/Proxy/password"));
    }

    // Each preference comes over when the old group has the sub-group its key lives in.
    for (const PreferenceInfo &info : preferences()) {
        if (parts.contains(info.key.section(QLatin1Char('/'), 0, 0)))
            setValue(info.preference, old(info.key, info.defaultValue));
    }

    if (parts.contains(QStringLiteral("Main window"))) {
        const QByteArray geometry = old(QStringLiteral("Main window/geometry")).toByteArray();
        if (!geometry.isNull())
            setMainWindowGeometry(geometry);
    }
}

void FolvaneSettings::setCredentialStore(std::unique_ptr<CredentialStore> store)
{
    PasswordState &state = passwordState();
    state = PasswordState();
    state.store = std::move(store);
}

bool FolvaneSettings::proxyPasswordIsSessionOnly()
{
    return passwordState().sessionOnly;
}

QString FolvaneSettings::proxyPasswordError()
{
    return passwordState().error;
}

void applyProxySettings()
{
    const QNetworkProxy proxy = FolvaneSettings().proxy();
    if (proxy.type() == QNetworkProxy::DefaultProxy) {
        QNetworkProxyFactory::setUseSystemConfiguration(true);
    } else if (proxy.password().isEmpty()) {
        QNetworkProxy::setApplicationProxy(proxy);
    } else {
        // The proxy receives the password's bytes in the local 8-bit encoding, one character per
        // byte, as earlier versions sent it.
        QNetworkProxy withBytes(proxy);
        withBytes.setPassword(QString::fromLatin1(proxy.password().toLocal8Bit()));
        QNetworkProxy::setApplicationProxy(withBytes);
    }
}
