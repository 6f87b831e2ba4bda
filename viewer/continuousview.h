#pragma once

#include "viewer/continuouslayout.h"
#include "viewer/pagegeometry.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QUrl>

class ContinuousLayout;
class ContinuousPictures;
class Navigator;
class QGraphicsItemGroup;
class QGraphicsView;
class QNetworkAccessManager;
class QTimer;
class Scaler;
class ThumbnailFetcher;

// The continuous layouts of the page view: every page of the document in one scene, stacked top to
// bottom with a small gap, alone or in pairs (1-2, 3-4, ...) side by side, scrolled freely across
// page boundaries.
//
// ContinuousLayout places a slot per page at its size, white with "Loading..." until its picture is
// drawn; ContinuousPictures asks for each page at the view's resolution and zoom when it comes
// within one screen of the view and releases the pictures far from it. This class scrolls: it keeps
// the reader's place through zooms, turns and resizes, answers the keys and the wheel, fits the
// pages, and follows the navigator.
//
// The page under the middle of the view is the navigator's current page; a navigation from
// elsewhere (the move actions, the page field, thumbnails, search results) brings its page's top
// into view.
class ContinuousView : public QObject
{
    Q_OBJECT

public:
    // The gap between pages and around them, in pixels of the view.
    static constexpr qreal Gap = ContinuousLayout::Gap;

    ContinuousView(QGraphicsView *view, const QUrl &url, QNetworkAccessManager *network,
                   PageGeometry *geometry, ThumbnailFetcher *thumbnails, Navigator *navigator, Scaler *scaler,
                   QObject *parent);
    ~ContinuousView() override;

    QGraphicsView *view() const { return m_view; }
    bool isActive() const { return m_active; }
    bool isFacing() const;
    int quarterTurns() const;
    // The page's slot in the scene; empty for a page outside the document.
    QRectF pageRect(int page) const;
    // The page whose slot is nearest to a point of the scene (see ContinuousLayout::pageAt()).
    int pageAt(QPointF scenePoint) const;
    // The page nearest to the middle of the view.
    int pageInMiddle() const;
    // Whether the page's own picture is in its slot, and the pages with a running request.
    bool hasPicture(int page) const;
    QList<int> pagesLoading() const;
    // The picture in the page's slot (null while it has none).
    QImage picture(int page) const;
    // The zoom at which the current page (in pairs: its pair) fills the view's width or fits
    // whole; 0 when there is nothing to fit.
    qreal fitScale(PageFit fit) const;
    // The group of the page's search hits (in page points); null outside the document.
    QGraphicsItemGroup *pageHighlights(int page) const;
    // Forgets the pictures out of view; returns their bytes.
    qint64 releasePictures();

public slots:
    // Shown or hidden in place of the single page; a shown view lays the pages out and brings the
    // current page into view. pageShown: the single page has shown (and announced) the current page.
    void setActive(bool active, bool pageShown = false);
    void setFacing(bool facing);
    // Follows the navigator: a change made by scrolling stays where it is; any other brings the
    // page's top into view.
    void showCurrentPage();
    // The zoom, the sizes or the page count changed: the pages are laid out again, and the point
    // under the middle of the view (or anchor, in view coordinates) stays where it was.
    void relayout();
    // The pages change size (layout, turn): the fit applies again and the pages are laid out anew.
    void refit();
    void relayoutAround(QPointF viewAnchor);
    void setFit(PageFit fit);
    void setInverted(bool inverted);
    void setQuarterTurns(int turns);
    void rotateLeft();
    void rotateRight();
    // Asks for the page under the middle of the view anew.
    void reloadCurrentPage();
    // Search hits of a page, in page points; clearPageHits() takes every page's away.
    void showPageHits(int page, const QList<QRectF> &hits);
    void clearPageHits();

signals:
    // As the single page's display: a navigation to the page begins, went out, was answered or
    // failed; the page's picture is drawn, or it failed with the text shown.
    void pageNavigated(int page);
    void pageChanged(int page);
    void pageAnswered(int page);
    void pageFailed(int page);
    void pageDisplayed(int page);
    void pageDisplayFailed(int page, QString message);
    // The part of the current page in view, as fractions of the unturned page; shown: whether the
    // outline is drawn on the page's thumbnail (not while the page is refused or failed).
    void thumbnailOutline(QRectF rect);
    void thumbnailOutlineShown(bool shown);
    // The pages in view changed (after a scroll, a zoom or a new layout), or their hits were cleared.
    void pagesInViewChanged(QList<int> pages);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    qreal logicalDpi() const;
    qreal viewDpi() const;
    int pagesCount() const;
    // Builds the slots anew when the page count changed; true when it did.
    bool buildSlots();
    // Requests the pages near the view and releases those far away; follows the middle page.
    void updateVisiblePages();
    void followMiddlePage();
    void updateOutline();
    void scrollToPage(int page);
    void scrollBy(int dy);
    void applyFit();

    QGraphicsView *m_view;
    ContinuousLayout *m_layout;
    ContinuousPictures *m_pictures;
    PageGeometry *m_geometry;
    Navigator *m_navigator;
    Scaler *m_scaler;
    QTimer *m_fitTimer;
    bool m_active = false;
    PageFit m_fit = PageFit::None;
    // Set while this view moves the navigator or the scroll bars itself.
    bool m_followingScroll = false;
    bool m_scrolling = false;
    // Whether the view still shows the top of the page it was brought to (no scrolling since): a
    // new layout brings that page back instead of keeping the middle.
    bool m_pinned = true;
    // Where a zoom by the wheel keeps the point under the pointer, in viewport coordinates.
    QPointF m_zoomAnchor;
    bool m_hasZoomAnchor = false;
    // The page announced last (pageNavigated), so that a page is announced once per arrival.
    int m_announcedPage = -1;
    // The pages announced in view last.
    QList<int> m_pagesInView;
    // The thumbnail outline announced last; the shown state is unknown (-1) after an activation.
    QRectF m_outline;
    int m_outlineShown = -1;
};
