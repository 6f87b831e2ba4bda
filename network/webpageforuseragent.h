#pragma once

#include <QWebPage>

// An invisible web page that is never shown: the shared manager asks it for the web engine's
// user-agent string, so that application requests and page requests identify alike.
class WebPageForUserAgent : public QWebPage
{
    Q_OBJECT

public:
    explicit WebPageForUserAgent(QObject *parent = nullptr);

    using QWebPage::userAgentForUrl;
};
