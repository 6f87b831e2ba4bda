#include "viewer/vieweraccessibility.h"

#include "ui_documentwidget.h"

#include "document/marks/markset.h"
#include "viewer/bookmarkscontroller.h"
#include "viewer/cartcontroller.h"
#include "viewer/documentwidget.h"
#include "viewer/graphicsviewprivate.h"
#include "viewer/navigator.h"
#include "viewer/pagedisplay.h"
#include "viewer/thumbnailfetcher.h"
#include "viewer/thumbnailmodel.h"
#include "viewer/thumbnailstatedata.h"
#include "viewer/thumbnailstrip.h"
#include "viewer/toolbarsmanipulator.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollArea>
#include <QToolBar>
#include <QToolButton>

namespace {

// The same width focused or not, so that focus never changes the size of the page view's viewport.
const char *const focusFrameStyle = "QAbstractScrollArea { border: 2px solid palette(mid); }"
                                    "QAbstractScrollArea:focus { border: 2px solid palette(highlight); }";

void raise(QObject *object, QAccessible::Event type)
{
    QAccessibleEvent event(object, type);
    QAccessible::updateAccessibility(&event);
}

// Setting a name or description announces it: only a new one is set.
void setName(QWidget *widget, const QString &name)
{
    if (widget->accessibleName() != name)
        widget->setAccessibleName(name);
}

void setDescription(QWidget *widget, const QString &description)
{
    if (widget->accessibleDescription() != description)
        widget->setAccessibleDescription(description);
}

} // namespace

ViewerAccessibility::ViewerAccessibility(Ui::DocumentWidget *form, DocumentWidget *viewer)
    : QObject(viewer), m_form(form), m_viewer(viewer), m_searchField(form->lineEditSearch)
{
    nameControls();
    nameToolbarButtons();
    orderTabStops();
    showFocus();
    describeThumbnails(viewer->bookmarkMarks()->marks(), viewer->cartMarks()->marks());
    m_form->lineEditSearch->installEventFilter(this);
    viewer->installEventFilter(this);

    Navigator *navigator = viewer->navigator();
    // A widget raises the name and description events itself when they change.
    connect(navigator, QOverload<int>::of(&Navigator::changed), this, &ViewerAccessibility::updatePageView);
    connect(navigator, &Navigator::maxChanged, this, &ViewerAccessibility::updatePageView);
    PageDisplay *display = viewer->pageDisplay();
    // A navigation puts up the placeholder before it asks for the page, which may come at once.
    connect(display->events(), &PageViewEvents::queryNewPage, this,
            [this] { setPageState(PageState::Loading); });
    connect(display, &PageDisplay::pageDisplayed, this, [this] { setPageState(PageState::Shown); });
    connect(display->events(), &PageViewEvents::restrictedPage, this, [this] { m_refused = true; });
    connect(display, &PageDisplay::pageDisplayFailed, this, &ViewerAccessibility::pageFailed);
    updatePageView();
}

QString ViewerAccessibility::thumbnailText(int page, bool bookmarked, bool inCart, bool unavailable)
{
    QStringList parts{tr("Page %1").arg(page)};
    if (bookmarked)
        parts << tr("bookmarked");
    if (inCart)
        parts << tr("in the cart");
    if (unavailable)
        parts << tr("not available");
    return parts.join(QStringLiteral(", "));
}

QString ViewerAccessibility::pageStateText(PageState state)
{
    switch (state) {
    case PageState::Loading:
        return tr("loading");
    case PageState::Shown:
        return tr("shown");
    case PageState::Refused:
        return tr("refused");
    case PageState::Failed:
        return tr("failed");
    }
    return QString();
}

void ViewerAccessibility::nameControls()
{
    Ui::DocumentWidget *form = m_form;
    form->toolButtonHidePanel->setAccessibleName(tr("Side panel"));
    form->editCurrentPage->setAccessibleName(tr("Page number"));
    form->editPagesCount->setAccessibleName(tr("Page count"));
    form->editZoom->setAccessibleName(tr("Zoom"));
    // On Linux a combo box is read by its value and named by the label it has: an unseen label
    // names it for the screen reader, and its text field carries the name too.
    if (!m_zoomLabel) {
        m_zoomLabel = new QLabel(form->editZoom->parentWidget());
        m_zoomLabel->setBuddy(form->editZoom);
        m_zoomLabel->hide();
    }
    m_zoomLabel->setText(tr("Zoom"));
    if (QLineEdit *text = form->editZoom->lineEdit())
        text->setAccessibleName(tr("Zoom"));
    form->lineEditSearch->setAccessibleName(tr("Search text"));
    form->treeViewSearchResult->setAccessibleName(tr("Search results"));
    form->listViewThumbnails->setAccessibleName(tr("Pages"));
    form->toolBox->setAccessibleName(tr("Side panel"));
    if (QToolBar *toolbar = m_viewer->toolbars()->toolbar())
        toolbar->setAccessibleName(tr("Document toolbar"));
}

void ViewerAccessibility::nameToolbarButtons()
{
    // A toolbar button says what its action says, also after the language changes.
    QToolBar *toolbar = m_viewer->toolbars()->toolbar();
    if (!toolbar)
        return;
    for (QAction *action : toolbar->actions()) {
        // A button of its own (a widget put on the toolbar) keeps the name it was given.
        if (action->text().isEmpty())
            continue;
        if (auto *button = qobject_cast<QToolButton *>(toolbar->widgetForAction(action))) {
            const auto name = [button, action] {
                QString text = action->text();
                button->setAccessibleName(text.remove(QLatin1Char('&')));
            };
            name();
            connect(action, &QAction::changed, button, name);
        }
    }
}

void ViewerAccessibility::orderTabStops()
{
    Ui::DocumentWidget *form = m_form;
    // The side panel and its controls come first (they stand left of the page), then the toolbar
    // from left to right, then the page.
    QList<QWidget *> order{form->toolButtonHidePanel};
    const QList<QWidget *> pageControls[] = {{form->lineEditSearch, form->pushButtonSearch,
                                              form->pushButtonCancelSearch, form->treeViewSearchResult},
                                             {form->listViewThumbnails}};
    const QList<QAbstractButton *> tabs =
        form->toolBox->findChildren<QAbstractButton *>(QString(), Qt::FindDirectChildrenOnly);
    for (int i = 0; i < 2; ++i) {
        if (i < tabs.size()) {
            tabs.at(i)->setFocusPolicy(Qt::StrongFocus);
            order << tabs.at(i);
        }
        order << pageControls[i];
    }
    form->toolButtonHidePanel->setFocusPolicy(Qt::StrongFocus);
    if (QToolBar *toolbar = m_viewer->toolbars()->toolbar()) {
        for (QAction *action : toolbar->actions()) {
            QWidget *widget = toolbar->widgetForAction(action);
            if (!widget)
                continue;
            if (auto *button = qobject_cast<QToolButton *>(widget)) {
                button->setFocusPolicy(Qt::StrongFocus);
                order << button;
            } else if (widget == form->widgetNavigator) {
                order << form->editCurrentPage;
            } else if (widget == form->widgetZoom) {
                order << form->editZoom;
            }
        }
    }
    form->editPagesCount->setFocusPolicy(Qt::NoFocus);
    // The tool box shows each page in a scroll area of its own: the page's controls are the stops.
    for (QScrollArea *area : form->toolBox->findChildren<QScrollArea *>())
        area->setFocusPolicy(Qt::NoFocus);
    form->graphicsView->setFocusPolicy(Qt::StrongFocus);
    order << form->graphicsView;
    for (int i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order.at(i - 1), order.at(i));
}

void ViewerAccessibility::showFocus()
{
    for (QWidget *area : std::initializer_list<QWidget *>{m_form->graphicsView, m_form->listViewThumbnails,
                                                          m_form->treeViewSearchResult})
        area->setStyleSheet(QLatin1String(focusFrameStyle));
}

void ViewerAccessibility::describeThumbnails(MarkSet *bookmarks, MarkSet *cart)
{
    ThumbnailModel *model = m_viewer->thumbnailStrip()->model();
    ThumbnailFetcher *thumbnails = m_viewer->thumbnailStrip()->fetcher();
    const QPointer<MarkSet> bookmarkSet(bookmarks);
    const QPointer<MarkSet> cartSet(cart);
    const auto marked = [](const QPointer<MarkSet> &set, int page) {
        return set && set->state() == MarkSet::Known && set->isMarked(page);
    };
    model->setAccessibleText([thumbnails, bookmarkSet, cartSet, marked](int page) {
        const int status = thumbnails->status(page);
        return thumbnailText(page, marked(bookmarkSet, page), marked(cartSet, page),
                             status == ThumbnailStateData::AccessDenied ||
                                 status == ThumbnailStateData::Failed);
    });
    // The bookmark marks repaint the items already; the cart's do not show on them.
    if (cart) {
        connect(cart, &MarkSet::changeSucceeded, model, &ThumbnailModel::invalidatePage);
        connect(cart, &MarkSet::readSucceeded, model, [model] {
            if (model->rowCount() > 0)
                emit model->dataChanged(model->index(0), model->index(model->rowCount() - 1));
        });
    }
}

void ViewerAccessibility::updatePageView()
{
    Navigator *navigator = m_viewer->navigator();
    setName(m_form->graphicsView, tr("Page %1 of %2").arg(navigator->current()).arg(navigator->max()));
    setDescription(m_form->graphicsView, pageStateText(m_state));
    setDescription(m_form->editCurrentPage, tr("of %n pages", nullptr, navigator->max()));
}

void ViewerAccessibility::setPageState(PageState state)
{
    if (state == PageState::Loading)
        m_refused = false;
    if (state == m_state)
        return;
    m_state = state;
    updatePageView();
}

void ViewerAccessibility::pageFailed(int page, const QString &message)
{
    Q_UNUSED(page)
    m_state = m_refused ? PageState::Refused : PageState::Failed;
    // The text on the page view is what the reader sees: the alert carries it to the screen reader.
    setDescription(m_form->graphicsView, QStringLiteral("%1: %2").arg(
                                             pageStateText(m_state),
                                             QString(message).replace(QLatin1Char('\n'), QLatin1Char(' '))));
    raise(m_form->graphicsView, QAccessible::Alert);
    emit alerted(m_form->graphicsView->accessibleDescription());
}

bool ViewerAccessibility::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_viewer && event->type() == QEvent::LanguageChange) {
        nameControls();
        updatePageView();
        return false;
    }
    // Escape leaves the search field for the page, as the reader came from there.
    if (watched == m_searchField && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape &&
        static_cast<QKeyEvent *>(event)->modifiers() == Qt::NoModifier) {
        m_form->graphicsView->setFocus(Qt::OtherFocusReason);
        return true;
    }
    return QObject::eventFilter(watched, event);
}
