#pragma once

#include <QList>
#include <QNetworkReply>
#include <QPointer>
#include <QSslError>
#include <QUrl>
#include <QWebPage>

class NetworkAccessManagerEx;
class QWebFrame;

// Base of every tab's page. It replaces the web engine's failure display for the main document:
// a failed load shows the application's error page (or the server's own answer where that makes
// sense), a certificate problem shows the certificate warning with Continue and Cancel, and the
// internal "folvane:" URLs (which no protocol handler serves, so their load fails) are answered with
// the internal pages.
//
// WebPageEx connects acceptFailedReply() and handleSslErrors() to the reply of
// the first request for the main-frame URL only; the sender is that reply.
class WebPageProxy : public QWebPage
{
    Q_OBJECT

public:
    explicit WebPageProxy(QObject *parent = nullptr);

    QString errorPage(QNetworkReply *reply);
    QString certificateWarningPage(QNetworkReply *reply);

    // HTML of the internal page for a path of the "folvane://localhost" scheme, or an empty text.
    static QString internalPageHtml(const QString &path);

    // True when data is not empty and contains one of the tag openings that mark an HTML document.
    static bool looksLikeHtml(const QByteArray &data);

    // The URL of the last accepted navigation of the main frame.
    QUrl mainFrameUrl() const { return m_mainFrameUrl; }

    // Scheme, host and port of the document a frame shows (empty for documents without an origin,
    // such as data: URLs). It decides what the frame may use: plug-ins and the order desk.
    static QUrl frameOrigin(const QWebFrame *frame);
    QUrl originUrl() const;
    // The origin of the frame that holds the page's object of this type and data URL, judged by the
    // frame (a frame of another host inside a store page is not the store). When frames of different
    // origins hold such an object, the one that is not https on the store host is returned; when no
    // frame can be found, an empty URL, unless the page has only its main frame.
    QUrl objectFrameOrigin(const QString &mimeType, const QUrl &url) const;

    static QString internalScheme() { return QStringLiteral("folvane"); }
    static QString internalHost() { return QStringLiteral("localhost"); }
    static QUrl internalUrl(const QString &path);
    static bool isInternalUrl(const QUrl &url);

public slots:
    // Registers a reply the application aborted itself (a cancelled download): its failure leaves
    // the page unchanged.
    void setAbortedReply(QNetworkReply *reply);
    // The page hands reply over (a download the order desk takes): from now on nothing of the page
    // watches it, so its end, however it comes, is no failure of the page and its data are not
    // the page's to read.
    void releaseReply(QNetworkReply *reply);
    void acceptFailedReply(QNetworkReply::NetworkError code);
    void handleSslErrors(const QList<QSslError> &errors);

    // The engine's own error page is switched off: failures of the main document are answered by
    // acceptFailedReply(), and an interrupted load (a download handed to the order desk) leaves
    // the page as it was.
    bool supportsExtension(Extension extension) const override;

protected:
    void setMainFrameUrlInternal(const QUrl &url) { m_mainFrameUrl = url; }

private:
    QNetworkReply *watchedReply() const;
    // The client's manager behind the page's own one: it keeps the hosts the user accepted.
    NetworkAccessManagerEx *clientManager() const;
    // The main frame shows html with the main-frame URL as base URL, once the engine has finished
    // with the failing reply (a later call replaces an earlier one that has not run yet).
    void showInMainFrame(const QString &html);
    void followWarningLink(const QString &path, const QUrl &linkUrl);

    QUrl m_mainFrameUrl;
    bool m_warningShown = false;
    // The reply the warning stands for: only its failure is the expected one.
    QPointer<QNetworkReply> m_warnedReply;
    QString m_pendingHtml;
    bool m_showPending = false;

    // The certificate warning now shown: its one-time token, the page that failed and the page the
    // user came from. Continue and Cancel links are honoured only with this token.
    QString m_warningToken;
    QUrl m_warningTarget;
    QUrl m_warningReturn;

    QPointer<QNetworkReply> m_abortedReply;
};
