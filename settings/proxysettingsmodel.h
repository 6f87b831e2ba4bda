#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QMap>
#include <QNetworkProxy>
#include <QString>

// A proxy configuration found in another program of the same user.
struct ProxyImportEntry
{
    bool found = false; // the source holds a usable configuration
    QString caption;
    QNetworkProxy proxy;
};

// The proxy settings the user's other programs hold, for the import menu of the proxy form:
// row 0 is the header "Choose from list...", then the Firefox profiles, Opera, and the proxy named
// by the environment (https_proxy, http_proxy, all_proxy).
class ProxySettingsModel : public QAbstractListModel
{
    Q_OBJECT

public:
    static constexpr int ProxyRole = Qt::UserRole + 1;

    explicit ProxySettingsModel(QObject *parent = nullptr);
    // Reads the sources below homeFolder and from environment (variable name to value) instead of
    // the user's home folder and the process environment.
    ProxySettingsModel(const QString &homeFolder, const QMap<QString, QString> &environment, QObject *parent);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    QList<ProxyImportEntry> importEntries() const { return m_entries; }
    void retranslate();

    // The readers of the single sources.
    static QNetworkProxy readFirefoxPrefs(const QString &prefsFile);
    static QList<ProxyImportEntry> readFirefoxProfiles(const QString &firefoxFolder);
    static ProxyImportEntry readOperaPrefs(const QString &operaprefsFile);
    static ProxyImportEntry readEnvironment(const QMap<QString, QString> &environment);

private:
    QString m_headerCaption;
    QList<ProxyImportEntry> m_entries;
};
