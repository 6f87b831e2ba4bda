/*
 * Builds the viewer's toolbar once from the form's actions and widgets: a borderless QToolBar in
 * widgetToolbar through a zero-margin horizontal layout, holding print, copy and bookmark, then
 * navigation with the page navigator between previous and next, then zoom, fit, rotate and invert
 * controls, split by separators. Small icons are used on a desktop no larger than 1024 by 768.
 */
#include "document/viewer/toolbarsmanipulator.h"

#include "ui_documentwidget.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QScreen>
#include <QToolBar>

ToolbarsManipulator::ToolbarsManipulator(Ui::DocumentWidget *form, QWidget *parent)
    : QObject(parent), m_form(form)
{
}

bool ToolbarsManipulator::wantsSmallIcons(const QSize &desktop)
{
    // Both sides must fit: 1024 by 600 gets small icons, 1280 by 768 does not.
    return desktop.width() <= 1024 && desktop.height() <= 768;
}

void ToolbarsManipulator::buildToolbar()
{
    // A second call returns early, so widgetToolbar never gets a second layout.
    if (m_toolbar)
        return;
    auto *layout = new QHBoxLayout(m_form->widgetToolbar);
    layout->setContentsMargins(0, 0, 0, 0);
    m_toolbar = new QToolBar(m_form->widgetToolbar);
    m_toolbar->setStyleSheet(
        QStringLiteral("QToolBar { border-radius: 0px;border: 0px;background-color: palette(button);}"));
    layout->addWidget(m_toolbar);
    // The embedded navigator and zoom widgets lose their margins so they sit level with the
    // actions.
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
        // The virtual geometry spans every screen of the desktop, so two 1024 by 768 screens side
        // by side give 2048 pixels of width and normal icons.
        if (wantsSmallIcons(screen->virtualGeometry().size()))
            m_toolbar->setIconSize(QSize(16, 16));
    }
}
