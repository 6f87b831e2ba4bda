#pragma once

#include <QDialog>
#include <QUrl>

class QLabel;
class QNetworkAccessManager;

// Looks for a newer version of the client in the maker's update manifest and tells the user.
// Each check uses a new dialog, created hidden; notifyAboutNewUpdate() says it has something to show.
// A silent check reports only a newer version; an interactive one also reports "latest" and failures.
class UpdaterWidget : public QDialog
{
    Q_OBJECT

public:
    UpdaterWidget(QNetworkAccessManager *manager, QWidget *parent = nullptr);

    // The built-in manifest address; tests point a dialog at their own store.
    static QUrl defaultManifestUrl();
    void setManifestUrl(const QUrl &url) { m_manifestUrl = url; }

    // True when version (major.minor.patch) is newer than the running one (the project version).
    static bool isNewerVersion(const QString &version);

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
    void readManifest(class QNetworkReply *reply);
    void retranslate();

    QNetworkAccessManager *m_manager;
    QUrl m_manifestUrl;
    QLabel *m_label;
    class QPushButton *m_okButton;
    bool m_interactive = false;
    // What the label shows, kept so that a language change can fill it again.
    enum class Shown
    {
        Nothing,
        NewVersion,
        Latest,
        Failed
    } m_shown = Shown::Nothing;
    QString m_version;
    QUrl m_url;
};
