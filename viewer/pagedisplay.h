#pragma once

#include "viewer/pagegeometry.h"
#include "viewer/pagerequest.h"

#include <QImage>
#include <QNetworkReply>
#include <QObject>
#include <QPixmap>
#include <QRectF>
#include <QUrl>

class GraphicsViewPrivate;
class Navigator;
class PageLoader;
class PagePdfStore;
class PageTurner;
class PageViewEvents;
class QGraphicsView;
class QTimer;
class Scaler;
class ThumbnailFetcher;
struct ViewerServices;

// The page in view, in the order a page travels: a navigation puts up a placeholder at the page's
// size (or the page's thumbnail, enlarged) and asks the page loader for the page at the resolution
// of the view and the zoom; the answer becomes the picture in view, or the access-denied or error
// display. It drives the page view's states (PageViewEvents), reads ahead the page the reader is
// likely to turn to, fits the page to the view's width or to the whole view, inverts and turns the
// picture, and tells the thumbnail strip which part of the page is in view (thumbnailOutline()).
// Keys and the wheel at the page's edges turn pages (PageTurner).
//
// The document's page PDFs stay in the page store (when there is one) while this display lives.
class PageDisplay : public QObject
{
    Q_OBJECT

public:
    // Reads the current page from navigator and the zoom from scaler; the owner connects their
    // changes to changePage() and rescale(), and the sizes' arrival to refitForNewSizes().
    PageDisplay(QGraphicsView *view, const QUrl &url, const ViewerServices &services, PageGeometry *geometry,
                ThumbnailFetcher *thumbnails, Navigator *navigator, Scaler *scaler, QObject *parent);
    ~PageDisplay() override;

    GraphicsViewPrivate *view() const { return m_view; }
    PageViewEvents *events() const { return m_events; }
    PageLoader *loader() const { return m_loader; }
    PageFit fit() const { return m_fit; }
    bool isInverted() const { return m_inverted; }
    // The view's logical resolution: pages are requested, fitted and stubbed at it, so that a page
    // shown at zoom 1 covers as many pixels as it was rendered with.
    qreal logicalDpi() const;
    // Forgets the pictures kept for going back; returns their bytes.
    qint64 releasePictures();

public slots:
    // Shows the navigator's current page anew (a navigation or a refresh).
    void changePage();
    // The zoom changed: the page in view is rendered again at the new scale, the picture stays
    // until then.
    void rescale();
    // Inverts the picture in view when the value changes; new pictures follow it.
    void setInverted(bool inverted);
    // Fits the page now, and again after turns, resizes and new sizes, until PageFit::None.
    void setFit(PageFit fit);
    void updateScale();
    // Refits 500 ms after the last of a series of resizes.
    void updateScaleSoon();
    // The page sizes arrived: the fit is applied again even if its value stays.
    void refitForNewSizes();
    void rotateLeft();
    void rotateRight();
    void showDownloadProgress(qint64 bytesReceived, qint64 bytesTotal);
    // Search hits are in page points; they follow the zoom of the picture in view.
    void scaleHighlights();
    void updateThumbnailRectangle();

signals:
    // A navigation (not a zoom) to the page begins; its request is about to go out.
    void pageNavigated(int page);
    // A navigation (not a zoom) to the page, after its request went out.
    void pageChanged(int page);
    // The page's answer arrived with its picture (or one kept from an earlier answer), or failed.
    void pageAnswered(int page);
    void pageFailed(int page);
    // The part of the current page in view, as fractions of the page; shown: whether the outline
    // is drawn on the page's thumbnail (not while the page failed).
    void thumbnailOutline(QRectF rect);
    void thumbnailOutlineShown(bool shown);
    // The page's own picture (not the thumbnail stub) is in view, or the page failed with the text
    // shown.
    void pageDisplayed(int page);
    void pageDisplayFailed(int page, QString message);
    // One of the first two answers is in and the fit was applied again: thumbnails may follow.
    void firstAnswersFitted();

private:
    // A navigation shows a placeholder and counts the page's display; a zoom keeps the picture.
    void showCurrentPage(bool zoomOnly);
    // Asks for the current page at the view's resolution and zoom, or at dpi when given.
    // The current page at the view's resolution (or customDpi, shown scaled to the view).
    PageRequest currentRequest(qreal customDpi = 0) const;
    void queryPage(bool isFromScaler, qreal customDpi = 0);
    void takePage(const PageRequest &request, const QImage &image, qreal reduction);
    void showPageError(const PageRequest &request, QNetworkReply::NetworkError code, const QString &message);
    bool displayLowResStub(int pageNumber);
    void showPlaceholder(int page, QSizeF target);
    void prefetchNeighbour(int page);
    void refitAfterFirstAnswers();
    // Applies the fit and renders the page again even when the fit's scale stays the same.
    void forcedRefit();
    // Applies the fit mode in force; false when there is none to apply.
    bool applyFit();
    qreal pixelRatio() const;
    // Puts a picture into the page item at the given scale and fits the scene to it at once.
    void showPicture(const QPixmap &picture, qreal scale);

    QGraphicsView *m_graphicsView;
    QUrl m_url;
    PagePdfStore *m_pages;
    PageGeometry *m_geometry;
    ThumbnailFetcher *m_thumbnails;
    Navigator *m_navigator;
    Scaler *m_scaler;
    PageViewEvents *m_events;
    GraphicsViewPrivate *m_view;
    PageLoader *m_loader;
    PageTurner *m_turner;
    QTimer *m_scaleTimer;
    PageFit m_fit = PageFit::None;
    bool m_inverted = false;
    // Answers that were followed by a forced refit (the first two).
    int m_displayCount = 0;
    int m_lastNavigatedPage = -1;
    bool m_readingBackwards = false;
};
