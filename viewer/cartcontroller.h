#pragma once

#include "viewer/markscontroller.h"

#include <QList>

class PageGeometry;
class QAction;
class ThumbnailStrip;
class ToolbarsManipulator;

// The actions that change the shopping cart.
struct CartActions
{
    QAction *addCurrent = nullptr;
    QAction *removeCurrent = nullptr;
    QAction *add = nullptr;
    QAction *remove = nullptr;
    QAction *addSelected = nullptr;
    QAction *removeSelected = nullptr;
};

// The shopping-cart marks of the viewer's document: which pages the reader means (asked, the
// current page or the selected thumbnails), one change for all of them, the popup over the page view
// while changes run and when they ended, and the state of the cart actions for the current page.
class CartController : public MarksController
{
    Q_OBJECT

public:
    // The page count for the page-set question comes from geometry, the selection from strip; the
    // popup is the toolbars'.
    CartController(MarkRegistry *registry, const QUrl &url, QNetworkAccessManager *network,
                   Navigator *navigator, PageGeometry *geometry, ThumbnailStrip *strip,
                   ToolbarsManipulator *popup, const CartActions &actions, QWidget *window, QObject *parent);

    // Pages of changes this viewer sent that have not ended yet.
    const QList<int> &pendingPages() const { return m_pendingPages; }

public slots:
    // Asks which pages, then puts them into the cart (adding) or takes them out.
    void changeChosenPages(bool adding);
    void changeCurrentPage(bool adding);
    void changeSelectedPages(bool adding);
    // One change for the pages; the popup tells how it goes.
    void change(const QList<int> &pages, bool adding);
    // A change of the page ended well, or a change failed.
    void confirmPage(int page);
    void failChange();
    void refreshControls() override;

private:
    PageGeometry *m_geometry;
    ThumbnailStrip *m_strip;
    ToolbarsManipulator *m_popup;
    CartActions m_actions;
    QList<int> m_pendingPages;
};
