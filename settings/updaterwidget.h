#pragma once

#include <QDialog>
#include <QUrl>

class QLabel;
class QNetworkAccessManager;

// Looks for a newer version of the client in the maker's update manifest and tells the user.
// Each check uses a new dialog, created hidden; notifyAboutNewUpdate() says it has something to show.
// A silent check reports only a newer version; an interactive one also reports "latest" and failures.
//
// The manifest is outside input that decides where the user downloads a program from: it is read
// over https only, redirections are followed only within its own origin, an answer larger than a
// few kilobytes or slower than the time limit is stopped and counts as a failure, and only an https
// link on the store's domain or on the manifest's own host is offered. A check the user started
// always ends with an answer: a manifest that cannot be used (empty, without a version or link, a
// version part that is not a number, a link refused) says so.
class UpdaterWidget : public QDialog
{
    Q_OBJECT

public:
    UpdaterWidget(QNetworkAccessManager *manager, QWidget *parent = nullptr);

    // The manifest address in effect (see updateManifestUrl()); tests point a dialog elsewhere.
    static QUrl defaultManifestUrl();
    // Whether the manifest's download link may be shown: https on storeHost or a subdomain of it, or
    // on manifestHost itself.
    static bool isOfferedLink(const QUrl &url, const QString &storeHost, const QString &manifestHost);
    void setManifestUrl(const QUrl &url) { m_manifestUrl = url; }
    // How long the manifest's answer may take in all before the check counts as failed.
    static constexpr int DefaultTimeLimitMs = 30000;
    void setTimeLimit(int milliseconds) { m_timeLimitMs = milliseconds; }

    // True when version (major.minor.patch) is newer than the running one (the project version).
    static bool isNewerVersion(const QString &version);
    // True when every dot-separated part of version is a decimal number.
    static bool isUsableVersion(const QString &version);

    QString text() const;

public slots:
    void checkLatestVersion(bool isInteractive);
    void checkLatestVersion() { checkLatestVersion(false); }

signals:
    void notifyAboutNewUpdate();
    // The manifest's answer has been dealt with (reported or not).
    void checkFinished();

protected:
    void changeEvent(QEvent *event) override;

private slots:
    void parseIncomingVersionData();

private:
    void requestManifest(const QUrl &url);
    void readManifest(class QNetworkReply *reply);
    void reportFailure();
    // The manifest arrived but cannot be used: said only to a check the user started.
    void reportUnusable();
    void retranslate();

    QNetworkAccessManager *m_manager;
    QUrl m_manifestUrl;
    QLabel *m_label;
    class QPushButton *m_okButton;
    bool m_interactive = false;
    int m_timeLimitMs = DefaultTimeLimitMs;
    int m_redirections = 0;
    // The running answer was stopped for its size.
    bool m_tooLarge = false;
    // What the label shows, kept so that a language change can fill it again.
    enum class Shown
    {
        Nothing,
        NewVersion,
        Latest,
        Failed,
        Unusable
    } m_shown = Shown::Nothing;
    QString m_version;
    QUrl m_url;
};
