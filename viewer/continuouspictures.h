#pragma once

#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QUrl>
#include <QVector>

class ContinuousLayout;
class QNetworkAccessManager;
class QWidget;
class ThumbnailFetcher;
class WebApiProtocolReply;

// The pictures of the continuous layouts' page slots: asks for the pages near the view through the
// page-image replies at the view's resolution, puts each answer into its slot (or the refusal or
// the error), and releases the pictures far from the view.
//
// The page store downloads each page once while the document is open, so a zoom only renders
// again. A request that is replaced (a new resolution) hands over to its successor: the new request
// goes out before the old one is given up, so that it finds the page's download still under way and
// waits for it instead of downloading the page again.
class ContinuousPictures : public QObject
{
    Q_OBJECT

public:
    // The resolution is asked for in device pixels of view.
    ContinuousPictures(ContinuousLayout *layout, QWidget *view, const QUrl &url,
                       QNetworkAccessManager *network, ThumbnailFetcher *thumbnails, QObject *parent);
    ~ContinuousPictures() override;

    // The layout's slots were built anew for count pages: running requests are given up, and every
    // slot waits for its picture.
    void reset(int count);
    // Asks for the pages that meet ahead (those in visible first) at dpi, gives up the requests for
    // the others and releases the pictures outside kept.
    void update(const QRectF &visible, const QRectF &ahead, const QRectF &kept, qreal dpi);
    // Asks for one page in view at dpi.
    void requestPage(int page, qreal dpi)
    {
        if (stateOf(page))
            request(page, dpi, true);
    }
    // Gives up every request and forgets every picture.
    void clear();
    // Forgets the pictures outside visible; returns their bytes.
    qint64 releaseOutside(const QRectF &visible);
    // Asks for the page anew at dpi, from a blank slot.
    void reload(int page, qreal dpi);
    void setInverted(bool inverted);

    // Whether the page's own picture is in its slot; whether it was refused or failed.
    bool hasPicture(int page) const;
    bool hasFailed(int page) const;
    QList<int> pagesLoading() const;
    // The picture in the page's slot (null while it has none).
    QImage picture(int page) const;

signals:
    // The page's answer arrived (its picture is drawn), or it failed with the text shown.
    void pageAnswered(int page);
    void pageFailed(int page);
    void pageDisplayed(int page);
    void pageDisplayFailed(int page, QString message);

private:
    enum class State
    {
        Empty,
        Loading,
        Shown,
        Refused,
        Failed
    };
    struct PageState
    {
        State state = State::Empty;
        // The resolution the picture in the slot or its running request was made for.
        qreal dpi = 0;
        // The picture was asked for at a lower resolution for want of memory.
        bool lowered = false;
        WebApiProtocolReply *reply = nullptr;
    };

    qreal pixelRatio() const;
    PageState *stateOf(int page);
    const PageState *stateOf(int page) const;
    void request(int page, qreal dpi, bool inView);
    void cancel(int page);
    // Lets go of a request that is no longer wanted; a download that has begun goes on into the
    // page store.
    void abandon(WebApiProtocolReply *reply);
    void release(int page);
    void finish(int page, WebApiProtocolReply *reply);

    ContinuousLayout *m_layout;
    QWidget *m_view;
    QUrl m_url;
    QPointer<QNetworkAccessManager> m_network;
    ThumbnailFetcher *m_thumbnails;
    QVector<PageState> m_pages;
    // The resolution of the last update: a picture below it was lowered.
    qreal m_viewDpi = 0;
    bool m_inverted = false;
};
