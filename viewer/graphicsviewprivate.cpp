/*
 * Builds the page view's scene items and state machine, and keeps the scene rectangle, drag mode
 * and progress bar in step with the active state; the constructor does not start the machine. The
 * items are created hidden before the machine is built, because the state slots show and hide
 * them. Each leaf's entered slot shows its items and refits the scene, and its exited slot hides
 * them. The rotate states reuse the view-page slots and snap the base rotation when they are left
 * or when their turn completes. A resize sniffer on the view and on both scroll bars keeps the
 * progress bar in the view's bottom-right corner.
 */
#include "viewer/graphicsviewprivate.h"

#include "viewer/resizeeventsniffer.h"

#include <QFont>
#include <QGraphicsItemGroup>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsView>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QSignalTransition>
#include <QState>
#include <QStateMachine>

#include <cmath>

namespace {

void setItemVisible(QGraphicsItem *item, bool visible)
{
    // Only real changes, so that the scene does not repaint for nothing. The item's own flag counts,
    // not the visibility inherited from a hidden parent.
    if (item->isVisibleTo(item->parentItem()) != visible)
        item->setVisible(visible);
}

// A 12-point default font for the access-denied and error texts; it is set before their widths are
// measured for centring, so the measured width matches the drawn text.
QFont displayFont()
{
    QFont font;
    font.setPointSize(12);
    return font;
}

} // namespace

GraphicsViewPrivate::GraphicsViewPrivate(QGraphicsView *view, PageViewEvents *events, QObject *parent)
    : QObject(parent), m_machine(new QStateMachine(this)), m_view(view), m_scene(new QGraphicsScene(this)),
      m_progressBar(new QProgressBar(view)), m_sniffer(new ResizeEventSniffer(this))
{
    // A small non-empty rectangle until the first state refits it; updateSceneRect() falls back to
    // the same 10 by 10 rectangle when no group is visible.
    m_scene->setSceneRect(0, 0, 10, 10);
    // Ten steps, so a download is shown in tenths of its total size.
    m_progressBar->setRange(0, 10);
    m_progressBar->setFixedSize(160, 15);
    m_progressBar->setTextVisible(false);
    m_progressBar->hide();

    // Items first: the state slots connected in buildMachine() use the groups as soon as the
    // machine runs.
    buildItems();
    buildMachine(events);

    m_view->setScene(m_scene);
    // Refits after any scene change, such as a new page picture or error text.
    connect(m_scene, &QGraphicsScene::changed, this, &GraphicsViewPrivate::updateSceneRect);
    connect(m_sniffer, &ResizeEventSniffer::updateControlsPosition, this,
            &GraphicsViewPrivate::updateProgressbarPosition);
    // The scroll bars are watched too, because their showing or hiding moves the corner where the
    // bar sits.
    m_view->installEventFilter(m_sniffer);
    m_view->verticalScrollBar()->installEventFilter(m_sniffer);
    m_view->horizontalScrollBar()->installEventFilter(m_sniffer);
    // Places the bar once now, before any resize has been seen.
    updateProgressbarPosition();
}

GraphicsViewPrivate::~GraphicsViewPrivate()
{
    // The animation is held through a QPointer and may already be gone; stopping it first keeps it
    // from calling setRotation() during teardown.
    if (m_rotationAnimation) {
        m_rotationAnimation->stop();
        m_rotationAnimation->deleteLater();
    }
    if (m_machine->isRunning())
        m_machine->stop();
    // After these disconnects no slot of this object runs from the sniffer, the scene or the
    // machine while the members below are deleted.
    disconnect(m_sniffer, nullptr, this, nullptr);
    disconnect(m_scene, nullptr, this, nullptr);
    disconnect(m_machine, nullptr, this, nullptr);
    if (m_view) {
        m_view->removeEventFilter(m_sniffer);
        m_view->verticalScrollBar()->removeEventFilter(m_sniffer);
        m_view->horizontalScrollBar()->removeEventFilter(m_sniffer);
        // The view is only detached while it still shows this scene.
        if (m_view->scene() == m_scene)
            m_view->setScene(nullptr);
    }
    // The scene deletes its items with itself.
    delete m_scene;
}

void GraphicsViewPrivate::buildItems()
{
    // Picture and highlights share m_pageGroup, so a turn of the group rotates both; z-value 10
    // keeps the highlights above the picture.
    m_pageItem = new QGraphicsPixmapItem;
    m_pageItem->setTransformationMode(Qt::SmoothTransformation);
    m_highlightGroup = new QGraphicsItemGroup;
    m_highlightGroup->setZValue(10);
    m_highlightGroup->hide();
    m_pageGroup = new QGraphicsItemGroup;
    m_pageGroup->addToGroup(m_pageItem);
    m_pageGroup->addToGroup(m_highlightGroup);
    m_pageGroup->hide();
    m_scene->addItem(m_pageGroup);

    m_restrictedPicture =
        new QGraphicsPixmapItem(QPixmap(QStringLiteral(":/DocumentWidget/AccessDenied.png")));
    // Centred on x = 0 so that picture and text share one axis; for example, a picture 64 pixels
    // wide goes to x = -32.
    m_restrictedPicture->setPos(-m_restrictedPicture->boundingRect().width() / 2, 0);
    m_restrictedText = new QGraphicsSimpleTextItem(tr("Access is denied"));
    m_restrictedText->setFont(displayFont());
    m_restrictedText->setPos(-m_restrictedText->boundingRect().width() / 2, 92);
    m_restrictedGroup = new QGraphicsItemGroup;
    m_restrictedGroup->addToGroup(m_restrictedPicture);
    m_restrictedGroup->addToGroup(m_restrictedText);
    m_restrictedGroup->hide();
    m_scene->addItem(m_restrictedGroup);

    m_errorPicture = new QGraphicsPixmapItem(QPixmap(QStringLiteral(":/DocumentWidget/ErrorLoading.png")));
    m_errorPicture->setPos(-m_errorPicture->boundingRect().width() / 2, 0);
    m_errorText = new QGraphicsSimpleTextItem;
    m_errorText->setFont(displayFont());
    // Left at x = 0 here: the error text changes with each failure, so enterErrorPageState()
    // centres it on every entry.
    m_errorText->setPos(0, 92);
    m_errorGroup = new QGraphicsItemGroup;
    m_errorGroup->addToGroup(m_errorPicture);
    m_errorGroup->addToGroup(m_errorText);
    m_errorGroup->hide();
    m_scene->addItem(m_errorGroup);
}

void GraphicsViewPrivate::buildMachine(PageViewEvents *events)
{
    // When a rotate state is left, the machine writes back the saved "rotation" value. That value
    // is read through rotation(), which always returns 0, so the restore sets an offset of 0 from
    // the base.
    m_machine->setGlobalRestorePolicy(QState::RestoreProperties);

    m_loadingGroup = new QState(m_machine);
    m_queryNewPage = new QState(m_loadingGroup);
    m_reloadCurrentPage = new QState(m_loadingGroup);
    m_rotateLeft = new QState(m_loadingGroup);
    m_rotateRight = new QState(m_loadingGroup);
    m_shownGroup = new QState(m_machine);
    m_viewPage = new QState(m_shownGroup);
    m_restrictedPage = new QState(m_shownGroup);
    m_errorPage = new QState(m_shownGroup);
    // currentStateName() reports these names.
    m_loadingGroup->setObjectName(QStringLiteral("Loading"));
    m_queryNewPage->setObjectName(QStringLiteral("QueryNewPage"));
    m_reloadCurrentPage->setObjectName(QStringLiteral("ReloadCurrentPage"));
    m_rotateLeft->setObjectName(QStringLiteral("RotateLeft"));
    m_rotateRight->setObjectName(QStringLiteral("RotateRight"));
    m_shownGroup->setObjectName(QStringLiteral("Shown"));
    m_viewPage->setObjectName(QStringLiteral("ViewPage"));
    m_restrictedPage->setObjectName(QStringLiteral("RestrictedPage"));
    m_errorPage->setObjectName(QStringLiteral("ErrorPage"));

    m_machine->setInitialState(m_loadingGroup);
    m_loadingGroup->setInitialState(m_queryNewPage);
    m_shownGroup->setInitialState(m_viewPage);

    // Each rotate state assigns an offset of -90 or 90. The animation starts from rotation(),
    // which reads 0, and setRotation() adds each step to m_baseRotation.
    m_rotateLeft->assignProperty(this, "rotation", -90.0);
    m_rotateRight->assignProperty(this, "rotation", 90.0);
    m_rotationAnimation = new QPropertyAnimation(this, "rotation", this);
    m_rotationAnimation->setDuration(500);

    // A transition on a group is inherited by all of its child states; the shown group takes only
    // a new query or a reload.
    m_loadingGroup->addTransition(events, &PageViewEvents::queryNewPage, m_queryNewPage);
    m_loadingGroup->addTransition(events, &PageViewEvents::reloadCurrentPage, m_reloadCurrentPage);
    m_loadingGroup->addTransition(events, &PageViewEvents::viewPage, m_viewPage);
    m_loadingGroup->addTransition(events, &PageViewEvents::restrictedPage, m_restrictedPage);
    m_loadingGroup->addTransition(events, &PageViewEvents::errorPage, m_errorPage);
    m_shownGroup->addTransition(events, &PageViewEvents::queryNewPage, m_queryNewPage);
    m_shownGroup->addTransition(events, &PageViewEvents::reloadCurrentPage, m_reloadCurrentPage);
    // Turns are accepted only in ViewPage and in the rotate states. A rotate state may transition
    // to itself: it is exited and re-entered, which snaps the base and animates another 90-degree
    // step from there.
    addRotationTransition(m_viewPage, events, &PageViewEvents::rotatedLeft, m_rotateLeft);
    addRotationTransition(m_viewPage, events, &PageViewEvents::rotatedRight, m_rotateRight);
    addRotationTransition(m_rotateLeft, events, &PageViewEvents::rotatedLeft, m_rotateLeft);
    addRotationTransition(m_rotateLeft, events, &PageViewEvents::rotatedRight, m_rotateRight);
    addRotationTransition(m_rotateRight, events, &PageViewEvents::rotatedLeft, m_rotateLeft);
    addRotationTransition(m_rotateRight, events, &PageViewEvents::rotatedRight, m_rotateRight);

    connect(m_queryNewPage, &QState::entered, this, &GraphicsViewPrivate::enterQueryNewPageState);
    connect(m_queryNewPage, &QState::exited, this, &GraphicsViewPrivate::exitQueryNewPageState);
    connect(m_reloadCurrentPage, &QState::entered, this, &GraphicsViewPrivate::enterReloadCurrentPageState);
    connect(m_reloadCurrentPage, &QState::exited, this, &GraphicsViewPrivate::exitReloadCurrentPageState);
    connect(m_viewPage, &QState::entered, this, &GraphicsViewPrivate::enterViewPageState);
    connect(m_viewPage, &QState::exited, this, &GraphicsViewPrivate::exitViewPageState);
    connect(m_rotateLeft, &QState::entered, this, &GraphicsViewPrivate::enterRotateLeftState);
    connect(m_rotateLeft, &QState::exited, this, &GraphicsViewPrivate::exitRotateLeftState);
    // propertiesAssigned fires once the assigned rotation has been reached, after the animation,
    // so that is where the turn is snapped and refitted.
    connect(m_rotateLeft, &QState::propertiesAssigned, this, &GraphicsViewPrivate::checkLeftRotation);
    connect(m_rotateRight, &QState::entered, this, &GraphicsViewPrivate::enterRotateRightState);
    connect(m_rotateRight, &QState::exited, this, &GraphicsViewPrivate::exitRotateRightState);
    connect(m_rotateRight, &QState::propertiesAssigned, this, &GraphicsViewPrivate::checkRightRotation);
    connect(m_restrictedPage, &QState::entered, this, &GraphicsViewPrivate::enterRestrictedPageState);
    connect(m_restrictedPage, &QState::exited, this, &GraphicsViewPrivate::exitRestrictedPageState);
    connect(m_errorPage, &QState::entered, this, &GraphicsViewPrivate::enterErrorPageState);
    connect(m_errorPage, &QState::exited, this, &GraphicsViewPrivate::exitErrorPageState);
}

void GraphicsViewPrivate::addRotationTransition(QState *from, PageViewEvents *events,
                                                void (PageViewEvents::*signal)(), QState *to)
{
    QSignalTransition *transition = from->addTransition(events, signal, to);
    // One animation object serves all six rotation transitions; it carries the rotation assigned
    // by the target state.
    transition->addAnimation(m_rotationAnimation);
}

QString GraphicsViewPrivate::currentStateName() const
{
    // Only the leaves are searched: their group is active alongside them and would otherwise give
    // the group's name.
    const QList<QState *> leaves = {m_queryNewPage, m_reloadCurrentPage, m_rotateLeft, m_rotateRight,
                                    m_viewPage,     m_restrictedPage,    m_errorPage};
    const auto active = m_machine->configuration();
    for (QState *state : leaves) {
        if (active.contains(state))
            return state->objectName();
    }
    return QString();
}

// The offset is always relative to m_baseRotation; for example, base 90 with an animated offset of
// -45 turns the group to 45 degrees.
void GraphicsViewPrivate::setRotation(qreal offset)
{
    m_pageGroup->setRotation(m_baseRotation + offset);
}

void GraphicsViewPrivate::setBaseRotation(qreal degrees)
{
    m_baseRotation = degrees;
    m_pageGroup->setRotation(degrees);
    // The page's bounds change with the turn, so the scene is refitted at once.
    updateSceneRect();
}

void GraphicsViewPrivate::snapLeft()
{
    // Rounds to the nearest multiple of 90, with an exact half going down: -88 gives -90, -45
    // gives -90, and -3 gives 0.
    m_baseRotation = std::ceil((m_pageGroup->rotation() - 45) / 90) * 90;
    m_pageGroup->setRotation(m_baseRotation);
}

void GraphicsViewPrivate::snapRight()
{
    // Rounds to the nearest multiple of 90, with an exact half going up: 88 gives 90, 45 gives 90,
    // and 3 gives 0.
    m_baseRotation = std::floor((m_pageGroup->rotation() + 45) / 90) * 90;
    m_pageGroup->setRotation(m_baseRotation);
}

void GraphicsViewPrivate::checkLeftRotation()
{
    snapLeft();
    updateSceneRect();
    // Width and height swap with a quarter turn, so the display may need a different fit scale.
    emit scalingNeeded();
}

void GraphicsViewPrivate::checkRightRotation()
{
    snapRight();
    updateSceneRect();
    emit scalingNeeded();
}

void GraphicsViewPrivate::updateSceneRect()
{
    // Runs on every change the scene reports, which arrives later from the event loop, and also at
    // once where this controller or the page display changes what is shown, so that the view
    // never scrolls over a stale rectangle in between. Entering a state refits, leaving one does
    // not: a transition hides and then shows, and an empty scene between the two would reset the
    // scroll position.
    //
    // A group's own bounding rectangle is only computed when items join it; the children's rectangle
    // follows later changes such as a new error text.
    QRectF rect(0, 0, 10, 10);
    // The page group wins when several groups are visible. Only the page item's scene bounds are
    // used, which include its scale and the group's rotation, so highlights reaching beyond the
    // picture do not widen the rectangle.
    if (m_pageGroup->isVisible())
        rect = m_pageItem->sceneBoundingRect();
    else if (m_restrictedGroup->isVisible())
        rect = m_restrictedGroup->mapRectToScene(m_restrictedGroup->childrenBoundingRect());
    else if (m_errorGroup->isVisible())
        rect = m_errorGroup->mapRectToScene(m_errorGroup->childrenBoundingRect());
    // Set only on a real change, so an equal rectangle raises no sceneRectChanged.
    if (m_scene->sceneRect() != rect)
        m_scene->setSceneRect(rect);
}

void GraphicsViewPrivate::updateProgressbarPosition()
{
    if (!m_view)
        return;
    // For example, a view of 800 by 600 with the 160 by 15 bar gives (640, 585); a visible
    // 16-pixel vertical scroll bar moves x to 624.
    QPoint position(m_view->width() - m_progressBar->width(), m_view->height() - m_progressBar->height());
    if (m_view->verticalScrollBar()->isVisible())
        position.rx() -= m_view->verticalScrollBar()->width();
    if (m_view->horizontalScrollBar()->isVisible())
        position.ry() -= m_view->horizontalScrollBar()->height();
    if (m_progressBar->pos() != position)
        m_progressBar->move(position);
}

void GraphicsViewPrivate::enterQueryNewPageState()
{
    // Each new download starts from an empty bar; the bar is hidden again when this state is left.
    m_progressBar->setValue(0);
    m_progressBar->show();
    // The page group stays visible so the placeholder shows; the highlights stay hidden until
    // ViewPage.
    setItemVisible(m_pageGroup, true);
    setItemVisible(m_highlightGroup, false);
    m_view->setDragMode(QGraphicsView::ScrollHandDrag);
    updateSceneRect();
}

void GraphicsViewPrivate::exitQueryNewPageState()
{
    m_progressBar->hide();
    setItemVisible(m_pageGroup, false);
    setItemVisible(m_highlightGroup, false);
    m_view->setDragMode(QGraphicsView::NoDrag);
}

void GraphicsViewPrivate::enterReloadCurrentPageState()
{
    setItemVisible(m_pageGroup, true);
    setItemVisible(m_highlightGroup, false);
    m_view->setDragMode(QGraphicsView::NoDrag);
    updateSceneRect();
}

void GraphicsViewPrivate::exitReloadCurrentPageState()
{
    setItemVisible(m_pageGroup, false);
    setItemVisible(m_highlightGroup, false);
}

void GraphicsViewPrivate::enterViewPageState()
{
    setItemVisible(m_pageGroup, true);
    // ViewPage is the only state that shows the highlights. The rotate states reuse this slot, so
    // during a turn the page stays draggable and highlighted.
    setItemVisible(m_highlightGroup, true);
    m_view->setDragMode(QGraphicsView::ScrollHandDrag);
    updateSceneRect();
}

void GraphicsViewPrivate::exitViewPageState()
{
    setItemVisible(m_pageGroup, false);
    setItemVisible(m_highlightGroup, false);
    m_view->setDragMode(QGraphicsView::NoDrag);
}

void GraphicsViewPrivate::enterRotateLeftState()
{
    enterViewPageState();
}

void GraphicsViewPrivate::exitRotateLeftState()
{
    exitViewPageState();
    // The base is snapped here as well as on propertiesAssigned: a turn cut short by another
    // signal leaves a fractional rotation, and -40, for example, snaps to 0.
    snapLeft();
}

void GraphicsViewPrivate::enterRotateRightState()
{
    enterViewPageState();
}

void GraphicsViewPrivate::exitRotateRightState()
{
    exitViewPageState();
    // As on the left, a turn cut short is snapped here; 50, for example, goes to 90.
    snapRight();
}

void GraphicsViewPrivate::enterRestrictedPageState()
{
    // Every loading leaf hides the page group when it is left, so updateSceneRect() fits this
    // group.
    setItemVisible(m_restrictedGroup, true);
    updateSceneRect();
}

void GraphicsViewPrivate::exitRestrictedPageState()
{
    setItemVisible(m_restrictedGroup, false);
}

void GraphicsViewPrivate::enterErrorPageState()
{
    // The text is centred on each entry because it changes with every failure: a text 200 wide
    // goes to x = -100, under the centred picture.
    m_errorText->setX(-(m_errorText->boundingRect().width() / 2));
    m_errorGroup->setY(0);
    setItemVisible(m_errorGroup, true);
    updateSceneRect();
}

void GraphicsViewPrivate::exitErrorPageState()
{
    setItemVisible(m_errorGroup, false);
}
