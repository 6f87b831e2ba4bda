#pragma once

#include "viewer/markscontroller.h"

class QAction;

// The actions that show and change the bookmarks.
struct BookmarkActions
{
    // The toolbar's toggle for the current page.
    QAction *toggle = nullptr;
    QAction *add = nullptr;
    QAction *remove = nullptr;
    QAction *addThumbnail = nullptr;
    QAction *removeThumbnail = nullptr;
};

// The bookmarks of the viewer's document: a bookmark with a comment the reader is asked for,
// removal, the toolbar's toggle, and the state of the bookmark actions for the current page.
class BookmarksController : public MarksController
{
    Q_OBJECT

public:
    BookmarksController(MarkRegistry *registry, const QUrl &url, QNetworkAccessManager *network,
                        Navigator *navigator, const BookmarkActions &actions, QWidget *window,
                        QObject *parent);

public slots:
    // Asks for a comment and bookmarks the page; nothing for a page below 1.
    void addBookmark(int page);
    void removeBookmark(int page);
    // The current page: bookmarked when it is not, else no longer.
    void toggleCurrentPage();
    void refreshControls() override;

private:
    BookmarkActions m_actions;
};
