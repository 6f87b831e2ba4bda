#include "app/folvanesettings.h"

#include "app/applicationidentity.h"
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

// Earlier versions kept the password as Base64 of its UTF-8 bytes.
QString decodeLegacyPassword(const QByteArray &base64)
{
    return QString::fromUtf8(QByteArray::fromBase64(base64));
}

QString key(const QString &name)
{
    return FolvaneSettings::settingsGroup() + QLatin1Char('/') + name;
}

} // namespace

FolvaneSettings::FolvaneSettings(const QString &directory, std::unique_ptr<CredentialStore> credentials,
                                 QObject *parent)
    : QObject(parent), m_directory(directory.isEmpty() ? defaultDirectory() : QDir(directory).absolutePath()),
      m_credentials(std::move(credentials))
{
    // changed() may also reach listeners through queued connections.
    qRegisterMetaType<FolvaneSettings::Preference>();
    protectSettingsFile();
}

FolvaneSettings::~FolvaneSettings() = default;

QString FolvaneSettings::defaultDirectory()
{
    // Qt's own placement of a user-scope INI file, so that files of earlier versions are found.
    const QSettings placement(QSettings::IniFormat, QSettings::UserScope,
                              ApplicationIdentity::organizationName(),
                              ApplicationIdentity::applicationName());
    return QFileInfo(placement.fileName()).absolutePath();
}

QString FolvaneSettings::settingsGroup()
{
    return QStringLiteral("%1.%2").arg(2).arg(4);
}

QString FolvaneSettings::fileName() const
{
    return m_directory + QLatin1Char('/') + ApplicationIdentity::applicationName() + QStringLiteral(".ini");
}

std::unique_ptr<QSettings> FolvaneSettings::openFile() const
{
    return std::make_unique<QSettings>(fileName(), QSettings::IniFormat);
}

QVariant FolvaneSettings::readValue(const QString &name, const QVariant &defaultValue) const
{
    return openFile()->value(key(name), defaultValue);
}

void FolvaneSettings::writeValue(const QString &name, const QVariant &value) const
{
    openFile()->setValue(key(name), value);
}

CredentialStore *FolvaneSettings::credentialStore() const
{
    if (!m_credentials)
        m_credentials = std::make_unique<KeychainCredentialStore>(ApplicationIdentity::applicationName());
    return m_credentials.get();
}

void FolvaneSettings::noteStoreResult(bool failed, const QString &error) const
{
    m_password.sessionOnly = failed;
    m_password.error = failed ? error : QString();
}

bool FolvaneSettings::storePassword(const QString &password) const
{
    // Kept for the session, and handed to the credential store (an empty password removes the
    // stored one). Returns whether the credential store holds it now.
    m_password.password = password;
    m_password.loaded = true;
    QString error;
    const CredentialStore::Result result =
        password.isEmpty() ? credentialStore()->deletePassword(kPasswordKey, &error)
                           : credentialStore()->writePassword(kPasswordKey, password, &error);
    noteStoreResult(result == CredentialStore::Result::Failed, error);
    return result == CredentialStore::Result::Ok;
}

QString FolvaneSettings::loadPassword() const
{
    if (!m_password.loaded) {
        QString password;
        QString error;
        const CredentialStore::Result result =
            credentialStore()->readPassword(kPasswordKey, &password, &error);
        noteStoreResult(result == CredentialStore::Result::Failed, error);
        m_password.password = result == CredentialStore::Result::Ok ? password : QString();
        m_password.loaded = true;
    }
    return m_password.password;
}

QStringList FolvaneSettings::previousVersionGroups()
{
    return {QStringLiteral("1.0")};
}

void FolvaneSettings::protectSettingsFile() const
{
    QDir().mkpath(m_directory);
    QFile::setPermissions(m_directory, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile file(fileName());
    if (!file.exists() && file.open(QIODevice::WriteOnly))
        file.close();
    QFile::setPermissions(fileName(), QFile::ReadOwner | QFile::WriteOwner);
}

bool FolvaneSettings::debugOutput() const
{
    return readValue(QStringLiteral("Log/DebugOutput"), false).toBool();
}

void FolvaneSettings::setDebugOutput(bool on)
{
    writeValue(QStringLiteral("Log/DebugOutput"), on);
}

QNetworkProxy FolvaneSettings::proxy() const
{
    auto settings = openFile();
    settings->beginGroup(settingsGroup());
    settings->beginGroup(QStringLiteral("Proxy"));
    const auto type =
        static_cast<QNetworkProxy::ProxyType>(settings->value(QStringLiteral("type"), 0).toInt());
    const QString host = settings->value(QStringLiteral("host")).toString();
    const int port = settings->value(QStringLiteral("port"), 0).toInt();
    const QString user = settings->value(QStringLiteral("user")).toString();
    const QByteArray legacy = settings->value(QStringLiteral("password")).toByteArray();

    QString password;
    if (m_password.loaded) {
        // The session's copy is current, also when the credential store did not take it.
        password = m_password.password;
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
        auto settings = openFile();
        settings->beginGroup(settingsGroup());
        settings->beginGroup(QStringLiteral("Proxy"));
        settings->setValue(QStringLiteral("type"), static_cast<int>(proxy.type()));
        settings->setValue(QStringLiteral("host"), proxy.hostName());
        settings->setValue(QStringLiteral("port"), static_cast<int>(proxy.port()));
        settings->setValue(QStringLiteral("user"), proxy.user());

        const bool unchanged =
            m_password.loaded && !m_password.sessionOnly && m_password.password == proxy.password();
        const QByteArray legacy = settings->value(QStringLiteral("password")).toByteArray();
        // An older version's copy in the file stays only while the credential store does not
        // answer and it is still this password.
        if (unchanged || storePassword(proxy.password()) || decodeLegacyPassword(legacy) != proxy.password())
            settings->remove(QStringLiteral("password"));
    }
    applyProxy();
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
        {Preference::MainWindowGeometry, QStringLiteral("Main window/geometry"), QMetaType::QByteArray,
         QByteArray(), QVariant()},
        {Preference::MainWindowState, QStringLiteral("Main window/state"), QMetaType::QByteArray,
         QByteArray(), QVariant()},
        {Preference::OperationsPanelHeaderState, QStringLiteral("Main window/OperationsPanel/headerState"),
         QMetaType::QByteArray, QByteArray(), QVariant()},
        {Preference::DocumentSplitterState, QStringLiteral("Main window/Document/Splitter/State"),
         QMetaType::QByteArray, QByteArray(), QVariant()},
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

bool FolvaneSettings::isWindowLayout(Preference preference)
{
    return preferenceInfo(preference).type == QMetaType::QByteArray;
}

void FolvaneSettings::setValue(Preference preference, const QVariant &value)
{
    const PreferenceInfo &info = preferenceInfo(preference);
    QVariant typed = value;
    if (!typed.convert(info.type))
        typed = info.defaultValue;
    const QVariant before = this->value(preference);
    // The value in effect is not written again: a zoom step or a window that did not move leaves
    // the file alone.
    if (typed == before)
        return;
    storeValue(info, typed, before);
}

void FolvaneSettings::storeValue(const PreferenceInfo &info, const QVariant &typed, const QVariant &before)
{
    writeValue(info.key, typed);
    if (info.preference == Preference::Language)
        FolvaneApplication::installTranslators(typed.toString());
    if (typed != before)
        emit changed(info.preference, typed);
}

void FolvaneSettings::migrateFromPreviousVersion()
{
    QString oldGroup;
    QStringList parts;
    {
        auto settings = openFile();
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
    const auto old = [this, &oldGroup](const QString &name, const QVariant &defaultValue = QVariant()) {
        return openFile()->value(oldGroup + QLatin1Char('/') + name, defaultValue);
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
            openFile()->remove(oldGroup + QStringLiteral("/Proxy/password"));
    }

    // Each preference comes over when the old group has the sub-group its key lives in. It is
    // written also when it equals the value in effect: that creates this version's group, so the
    // next start does not migrate again. Of the window layout only the geometry comes over.
    for (const PreferenceInfo &info : preferences()) {
        if (!parts.contains(info.key.section(QLatin1Char('/'), 0, 0)))
            continue;
        if (isWindowLayout(info.preference) && info.preference != Preference::MainWindowGeometry)
            continue;
        QVariant typed = old(info.key, info.defaultValue);
        if (info.preference == Preference::MainWindowGeometry && typed.toByteArray().isNull())
            continue;
        if (!typed.convert(info.type))
            typed = info.defaultValue;
        storeValue(info, typed, value(info.preference));
    }
}

void FolvaneSettings::applyProxy() const
{
    const QNetworkProxy proxy = this->proxy();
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
