/*
 * Places the document widget's actions and controls into one toolbar. It also builds a popup over
 * the page view that reports shopping-cart work. updateShoppingCartState shows an animated message
 * while items are added or removed. The popup then shows a result with a link: a success hides
 * itself after 4 seconds, and a failure stays until its link is clicked. The popup is a child of
 * the current host view and follows that view's resizes through an event filter. buildToolbar must
 * run before any of this, because until the popup exists the state and host calls do nothing.
 */
#include "viewer/toolbarsmanipulator.h"

#include "ui_documentwidget.h"

#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMovie>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// How long a success stays on screen.
constexpr int AutoHideMs = 4000;

} // namespace

ToolbarsManipulator::ToolbarsManipulator(Ui::DocumentWidget *form, QWidget *parent)
    : QObject(parent), m_form(form),
      m_animation(new QMovie(QStringLiteral(":/cart/ShoppingCart.mng"), QByteArray(), this))
{
    // QMovie speed is a percentage, so the animation plays at 55% of its normal rate.
    m_animation->setSpeed(55);
}

bool ToolbarsManipulator::wantsSmallIcons(const QSize &desktop)
{
    // Both sides must fit: 1024x768 gets small icons, while 1280x768 does not.
    return desktop.width() <= 1024 && desktop.height() <= 768;
}

void ToolbarsManipulator::buildToolbar()
{
    // Repeated calls do nothing, so the toolbar and popup are built once.
    if (m_toolbar)
        return;
    auto *layout = new QHBoxLayout(m_form->widgetToolbar);
    layout->setContentsMargins(0, 0, 0, 0);
    m_toolbar = new QToolBar(m_form->widgetToolbar);
    m_toolbar->setStyleSheet(
        QStringLiteral("QToolBar { border-radius: 0px;border: 0px;background-color: palette(button);}"));
    layout->addWidget(m_toolbar);
    // Zero margins keep the embedded controls from standing taller than the toolbar's buttons.
    m_form->widgetNavigator->layout()->setContentsMargins(0, 0, 0, 0);
    m_form->widgetZoom->layout()->setContentsMargins(0, 0, 0, 0);

    m_toolbar->addAction(m_form->actionPrint);
    m_toolbar->addAction(m_form->actionCopy);
    m_toolbar->addAction(m_form->actionToolbarAddToBookmarks);
    m_toolbar->addSeparator();
    m_toolbar->addAction(m_form->actionMoveFirst);
    m_toolbar->addAction(m_form->actionMovePrev);
    m_toolbar->addWidget(m_form->widgetNavigator);
    m_toolbar->addAction(m_form->actionMoveNext);
    m_toolbar->addAction(m_form->actionMoveLast);
    m_toolbar->addSeparator();
    m_toolbar->addAction(m_form->actionZoomOut);
    m_toolbar->addWidget(m_form->widgetZoom);
    m_toolbar->addAction(m_form->actionZoomIn);
    m_toolbar->addAction(m_form->actionZoomWidth);
    m_toolbar->addAction(m_form->actionZoomPage);
    m_toolbar->addAction(m_form->actionRotateLeft);
    m_toolbar->addAction(m_form->actionInvert);
    m_toolbar->addAction(m_form->actionRotateRight);

    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        // Virtual geometry is the whole desktop of the primary screen, so a second monitor can
        // make it large enough to keep normal icons.
        if (wantsSmallIcons(screen->virtualGeometry().size()))
            m_toolbar->setIconSize(QSize(16, 16));
    }
    buildPopup();
}

void ToolbarsManipulator::buildPopup()
{
    // Over the page view's viewport, at the centre of the view.
    m_host = m_form->graphicsView;
    m_popup = new QWidget(m_host);
    m_popup->setObjectName(QStringLiteral("shoppingCartPopup"));
    m_popup->setAutoFillBackground(true);
    m_iconLabel = new QLabel(m_popup);
    m_textLabel = new QLabel(m_popup);
    m_iconLabel->setMargin(2);
    m_textLabel->setMargin(2);
    m_textLabel->setTextFormat(Qt::RichText);
    m_verticalLayout = new QVBoxLayout(m_popup);
    m_verticalLayout->setContentsMargins(0, 0, 0, 0);
    m_horizontalLayout = new QHBoxLayout;
    m_horizontalLayout->addWidget(m_iconLabel, 1, Qt::AlignHCenter | Qt::AlignVCenter);
    m_verticalLayout->addLayout(m_horizontalLayout);
    m_verticalLayout->addWidget(m_textLabel);
    // With a fixed-size constraint, the popup always takes its contents' size hint, so adjustSize
    // fits it to each new message.
    m_verticalLayout->setSizeConstraint(QLayout::SetFixedSize);
    connect(m_textLabel, &QLabel::linkActivated, this, &ToolbarsManipulator::processActivatedLink);
    // The filter recentres the popup whenever the host is resized.
    m_host->installEventFilter(this);
    // The popup is created hidden and first appears on an Adding or Removing state.
    m_popup->hide();
}

void ToolbarsManipulator::setPopupHost(QAbstractScrollArea *view)
{
    // Before buildPopup there is no popup or host to move.
    if (!m_popup || view == m_host)
        return;
    m_host->removeEventFilter(this);
    m_host = view;
    m_host->installEventFilter(this);
    // Shown over the old view even while that one is already hidden.
    const bool shown = !m_popup->isHidden();
    m_popup->setParent(m_host);
    if (shown) {
        m_popup->show();
        m_popup->raise();
        updateControlWidgetsPosition();
    }
}

void ToolbarsManipulator::updateShoppingCartState(int state)
{
    // Repeating the current state does nothing, so a second Added neither rebuilds the message nor
    // starts another hide timer.
    if (state == m_state || !m_popup)
        return;
    m_state = state;
    auto result = [this](const QString &icon, const QString &text, const QString &linkText,
                         const QString &link) {
        m_animation->stop();
        // The movie is detached before the static icon is set, so the label stops following the
        // animation's frames.
        m_iconLabel->setMovie(nullptr);
        m_iconLabel->setPixmap(QPixmap(icon));
        m_textLabel->setText(
            QStringLiteral("%1<br/><center><a href=\"%3\">%2</a></center>").arg(text, linkText, link));
    };
    // Only the working states show the popup; a result only updates it, and is seen if the popup
    // is still open.
    auto working = [this](const QString &text) {
        m_iconLabel->setMovie(m_animation);
        m_textLabel->setText(text);
        m_animation->start();
        m_popup->show();
        m_popup->raise();
        m_popup->adjustSize();
        updateControlWidgetsPosition();
    };
    switch (state) {
    case Adding:
        working(tr("Adding items to shopping cart..."));
        break;
    case Removing:
        working(tr("Removing items from shopping cart..."));
        break;
    case Added:
    case Removed:
        result(QStringLiteral(":/cart/basketCheck48.png"),
               state == Added ? tr("Items was added to shopping cart")
                              : tr("Items was removed from shopping cart"),
               tr("View shopping cart"), showCartLink());
        // The timer's context is the popup, so the call is dropped if the popup is destroyed
        // first.
        QTimer::singleShot(AutoHideMs, m_popup, &QWidget::hide);
        break;
    case Failed:
        result(QStringLiteral(":/cart/basketFail48.png"), tr("Operations on shopping cart was failed"),
               tr("Hide message"), hideLink());
        break;
    default:
        break;
    }
    // A result changes the text length, so the visible popup is resized and recentred.
    if (m_popup->isVisible()) {
        m_popup->adjustSize();
        updateControlWidgetsPosition();
    }
}

void ToolbarsManipulator::finishShoppingCartState()
{
    // Only a running operation turns into its result; any other state is left as it is.
    if (m_state == Adding)
        updateShoppingCartState(Added);
    else if (m_state == Removing)
        updateShoppingCartState(Removed);
}

void ToolbarsManipulator::processActivatedLink(const QString &link)
{
    // A direct call has no sending label and is ignored; only clicks from the text label act.
    if (!qobject_cast<QLabel *>(sender()))
        return;
    if (link == hideLink())
        m_popup->hide();
    else if (link == showCartLink())
        emit shoppingCartRequested();
}

void ToolbarsManipulator::updateControlWidgetsPosition()
{
    if (!m_popup || !m_popup->isVisible())
        return;
    QAbstractScrollArea *view = m_host;
    int x = (view->width() - m_popup->width()) / 2;
    int y = (view->height() - m_popup->height()) / 2;
    // A visible scrollbar narrows the viewport, so the popup shifts by half its width. With a view
    // 800 wide, a popup 300 wide and a 16-pixel scrollbar, x = 250 - 8 = 242.
    if (view->verticalScrollBar()->isVisible())
        x -= view->verticalScrollBar()->width() / 2;
    if (view->horizontalScrollBar()->isVisible())
        y -= view->horizontalScrollBar()->height() / 2 + 1;
    // The popup is moved only when the position changed.
    if (m_popup->pos() != QPoint(x, y))
        m_popup->move(x, y);
}

bool ToolbarsManipulator::eventFilter(QObject *watched, QEvent *event)
{
    // Only the host's resizes are handled, and the event still reaches the host.
    if (watched == m_host && event->type() == QEvent::Resize)
        updateControlWidgetsPosition();
    return QObject::eventFilter(watched, event);
}
