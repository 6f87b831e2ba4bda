#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QUrl>

class PagePdfStore;
class QNetworkAccessManager;

// Tells the store which pages the reader was shown: a navigation to a page counts once, when the
// page's answer has arrived with status 200. The answer may reach the page view, or, when the
// reader has moved on while the page was still downloading, the page store, which finishes that
// download: the store hears of the page either way, as it did when the page view's request ran to
// its end on its own. A zoom or a retry at a lower resolution counts nothing.
//
// A 403 to the statistics request asks for a session check.
class DisplayStatistics : public QObject
{
    Q_OBJECT

public:
    // pages may be null (nothing is downloaded on after the page view moved on, so nothing is owed
    // beyond its own answers).
    DisplayStatistics(const QUrl &url, QNetworkAccessManager *network, PagePdfStore *pages,
                      QObject *parent = nullptr);

    // Pages navigated to whose answer is still out.
    QList<int> owedPages() const { return m_owed.values(); }

public slots:
    // A navigation to page begins: its display is owed.
    void pageNavigated(int page);
    // The page's answer arrived with status 200 (a picture, or one kept from an earlier answer).
    void pageAnswered(int page);
    // The page's answer was a failure: this navigation counts nothing.
    void pageFailed(int page);

signals:
    void sessionCheckNeeded();

private:
    void pageFetched(const QString &key, bool stored);
    QString keyOf(int page) const;
    void send(int page);

    QUrl m_url;
    QPointer<QNetworkAccessManager> m_network;
    // The page store's key of each owed page's PDF -> the page.
    QHash<QString, int> m_owed;
};
