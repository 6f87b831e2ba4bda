#pragma once

#include "browser/webpageproxy.h"
#include "network/networkaccessmanagerproxy.h"

// The page of every tab. It decides which navigations the engine performs itself and which go
// elsewhere: mail and ftp links to the desktop, the "folvane://.../proxy" link to the settings, new
// windows to new tabs. Its requests go through its own proxy of the shared network manager, which
// reports the failures of the main document back to this page.
class WebPageEx : public WebPageProxy, public MainFrameReplyWatcher
{
    Q_OBJECT

public:
    // Requests go through shared (the application's network manager); without it the page's own
    // proxy serves them.
    explicit WebPageEx(QNetworkAccessManager *shared, QObject *parent = nullptr);
    ~WebPageEx() override;

    // MainFrameReplyWatcher
    void watchMainFrameReply(QNetworkReply *reply) override;

signals:
    void openUrlInNewTab(QUrl url);
    void openProxySettingsDialog();

protected:
    bool acceptNavigationRequest(QWebFrame *frame, const QNetworkRequest &request,
                                 NavigationType type) override;

private:
    NetworkAccessManagerProxy *m_networkManager = nullptr;
};
