#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRectF>

class QGraphicsItemGroup;
class QGraphicsPixmapItem;
class QGraphicsScene;
class QGraphicsSimpleTextItem;
class QGraphicsView;
class QProgressBar;
class QPropertyAnimation;
class QState;
class QStateMachine;
class ResizeEventSniffer;

// The events that move the page view between its states; the page display announces them.
class PageViewEvents : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

signals:
    void queryNewPage();
    void reloadCurrentPage();
    void viewPage();
    void restrictedPage();
    void errorPage();
    void rotatedLeft();
    void rotatedRight();
};

// Controller of the document widget's page view. It owns the scene (page picture, search highlights,
// access-denied and error displays, a small progress bar) and a state machine that decides which of
// them is visible, whether the page can be dragged, and how the page turns.
//
// The machine is driven by the signals of a PageViewEvents object. Two groups of states:
//   loading: QueryNewPage (initial), ReloadCurrentPage, RotateLeft, RotateRight
//   shown:   ViewPage (initial), RestrictedPage, ErrorPage
// Signals without a transition in the current state are ignored, so once a picture is in view a late
// failure of its request does not replace it, and a turn is only possible while a page is shown.
//
// A turn is the property "rotation", an offset from the base rotation animated over 500 ms; when it
// completes the base is snapped to a multiple of 90 degrees and scalingNeeded() asks for a refit.
class GraphicsViewPrivate : public QObject
{
    Q_OBJECT
    Q_PROPERTY(qreal rotation READ rotation WRITE setRotation)

public:
    GraphicsViewPrivate(QGraphicsView *view, PageViewEvents *events, QObject *parent);
    ~GraphicsViewPrivate() override;

    qreal rotation() const { return 0; }
    void setRotation(qreal offset);
    qreal baseRotation() const { return m_baseRotation; }
    // Turns the page to degrees (a multiple of 90) at once, without the animation.
    void setBaseRotation(qreal degrees);

    QStateMachine *machine() const { return m_machine; }
    QGraphicsScene *scene() const { return m_scene; }
    QGraphicsView *view() const { return m_view; }
    QProgressBar *progressBar() const { return m_progressBar; }
    QGraphicsItemGroup *pageGroup() const { return m_pageGroup; }
    QGraphicsPixmapItem *pageItem() const { return m_pageItem; }
    QGraphicsItemGroup *highlightGroup() const { return m_highlightGroup; }
    QGraphicsItemGroup *restrictedGroup() const { return m_restrictedGroup; }
    QGraphicsItemGroup *errorGroup() const { return m_errorGroup; }
    QGraphicsSimpleTextItem *errorText() const { return m_errorText; }
    QGraphicsSimpleTextItem *restrictedText() const { return m_restrictedText; }

    // Object name of the active leaf state ("QueryNewPage", "ViewPage", ...); empty before start.
    QString currentStateName() const;

signals:
    void scalingNeeded();

public slots:
    void updateSceneRect();
    void enterQueryNewPageState();
    void exitQueryNewPageState();
    void enterReloadCurrentPageState();
    void exitReloadCurrentPageState();
    void enterViewPageState();
    void exitViewPageState();
    void enterRotateLeftState();
    void exitRotateLeftState();
    void enterRotateRightState();
    void exitRotateRightState();
    void enterRestrictedPageState();
    void exitRestrictedPageState();
    void enterErrorPageState();
    void exitErrorPageState();
    void checkLeftRotation();
    void checkRightRotation();
    void updateProgressbarPosition();

private:
    void buildItems();
    void buildMachine(PageViewEvents *events);
    void addRotationTransition(QState *from, PageViewEvents *events, void (PageViewEvents::*signal)(),
                               QState *to);
    void snapLeft();
    void snapRight();

    QStateMachine *m_machine;
    QState *m_loadingGroup;
    QState *m_queryNewPage;
    QState *m_reloadCurrentPage;
    QState *m_rotateLeft;
    QState *m_rotateRight;
    QState *m_shownGroup;
    QState *m_viewPage;
    QState *m_restrictedPage;
    QState *m_errorPage;
    QGraphicsView *m_view;
    QGraphicsScene *m_scene;
    QProgressBar *m_progressBar;
    ResizeEventSniffer *m_sniffer;
    QGraphicsItemGroup *m_pageGroup = nullptr;
    QGraphicsPixmapItem *m_pageItem = nullptr;
    QGraphicsItemGroup *m_highlightGroup = nullptr;
    QGraphicsItemGroup *m_restrictedGroup = nullptr;
    QGraphicsPixmapItem *m_restrictedPicture = nullptr;
    QGraphicsSimpleTextItem *m_restrictedText = nullptr;
    QGraphicsItemGroup *m_errorGroup = nullptr;
    QGraphicsPixmapItem *m_errorPicture = nullptr;
    QGraphicsSimpleTextItem *m_errorText = nullptr;
    qreal m_baseRotation = 0;
    QPointer<QPropertyAnimation> m_rotationAnimation;
};
