#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QModelIndex>
#include <QObject>
#include <QSet>

class Navigator;
class QListView;
class QNetworkReply;
class QTimer;
class ThumbnailFetcher;
class ThumbnailModel;

// The thumbnail strip of the viewer: the list view over the thumbnail model. It asks for the
// thumbnails the reader can see, in page order, once the strip has come to rest (500 ms after the
// last scroll, resize or finished download) and cancels those that left the view; it keeps the
// current page's thumbnail current, goes to a page when its thumbnail is clicked, and gives cached
// thumbnails back when memory runs short.
//
// No thumbnail is asked for before the page the reader waits for is on screen (pageShown()).
class ThumbnailStrip : public QObject
{
    Q_OBJECT

public:
    // Takes model over; the thumbnails come from its fetcher. The current page is the navigator's.
    ThumbnailStrip(QListView *list, ThumbnailModel *model, Navigator *navigator, QObject *parent);

    QListView *list() const { return m_list; }
    ThumbnailModel *model() const { return m_model; }
    ThumbnailFetcher *fetcher() const { return m_fetcher; }
    // The thumbnails seen at the last check.
    const QSet<QModelIndex> &visibleThumbnails() const { return m_visible; }
    // Pages of the selected thumbnails (row + 1), each once.
    QList<int> selectedPages() const;
    // The page of the list's current thumbnail, or 0.
    int currentPage() const;

    // Drops cached thumbnails until wanted bytes are free (at least one is tried): first the pages
    // before the current one, then those after it from the last, skipping the visible ones; then,
    // when everything is true, also the visible ones after the current page. The current page's
    // thumbnail stays. Returns the bytes freed.
    quint64 releaseThumbnails(quint64 wanted, int pagesCount, bool everything);

    // What the thumbnails of a document may keep at one device pixel per logical pixel: the strip
    // shows a dozen, and one that scrolls back into view is rendered again from the page store.
    static constexpr qint64 KeptThumbnailBytes = 16 * 1024 * 1024;
    // The budget in effect: thumbnails of a high-density screen have the square of the pixel ratio
    // in pixels, and the budget grows with them, so the strip keeps as many.
    qint64 keptThumbnailBytes() const;

public slots:
    void queryVisibleThumbnails();
    // Goes to the page of the list's current thumbnail.
    void goToCurrentThumbnail();
    // A thumbnail request failed; a 403 may mean the reading session ended.
    void checkThumbnailError(int page, QNetworkReply *reply);
    // The page view showed (or failed to show) a page: the thumbnails in view may follow now.
    void pageShown();
    // The navigator went to page: the list follows it.
    void showCurrentPage(int page);

signals:
    // A thumbnail was refused with 403: the reading session may have ended.
    void sessionCheckNeeded();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void requestMoreThumbnails();
    // Drops the thumbnails farthest from the current page, never one in view, until the rest fit
    // into keptThumbnailBytes().
    void keepWithinBudget();

    QListView *m_list;
    ThumbnailModel *m_model;
    ThumbnailFetcher *m_fetcher;
    Navigator *m_navigator;
    QSet<QModelIndex> m_visible;
    bool m_pageShown = false;
    // The list scrolls to the page navigated to.
    bool m_following = false;
    // Waits until the strip stops scrolling; the slot timer fills a free download slot at once.
    QTimer *m_restTimer;
    QTimer *m_slotTimer;
    // When the reader last scrolled the strip.
    QElapsedTimer m_lastScroll;
};
