// The page layouts of the document widget: the single page or the continuous view, chosen from the
// toolbar's layout button, the page's context menu or their shortcuts, and kept in the settings.
#include "viewer/documentwidget.h"

#include "ui_documentwidget.h"

#include "app/folvanesettings.h"
#include "viewer/bookmarkscontroller.h"
#include "viewer/cartcontroller.h"
#include "viewer/continuousview.h"
#include "viewer/displaystatistics.h"
#include "viewer/graphicsviewprivate.h"
#include "viewer/navigator.h"
#include "viewer/pagedisplay.h"
#include "viewer/pageloader.h"
#include "viewer/readingpositions.h"
#include "viewer/textsearch.h"
#include "viewer/thumbnailmodel.h"
#include "viewer/thumbnailstrip.h"
#include "viewer/toolbarsmanipulator.h"

#include <QAction>
#include <QActionGroup>
#include <QGraphicsView>
#include <QMenu>
#include <QToolButton>

#include <cmath>

int DocumentWidget::startPage(const DocumentParameters &parameters, const ViewerServices &services)
{
    // The page the store page asks for wins over the one last read.
    if (parameters.firstPageGiven || !services.positions)
        return parameters.firstPage;
    const int remembered = services.positions->page(parameters.url);
    return remembered > 0 ? remembered : parameters.firstPage;
}

void DocumentWidget::buildViewModes()
{
    const char *names[] = {"actionViewSingle", "actionViewContinuous", "actionViewFacing"};
    // Shortcuts that no action of the viewer or the main window uses.
    const QKeySequence keys[] = {QKeySequence(Qt::CTRL + Qt::Key_1), QKeySequence(Qt::CTRL + Qt::Key_2),
                                 QKeySequence(Qt::CTRL + Qt::Key_3)};
    m_modeGroup->setExclusive(true);
    for (int i = 0; i < 3; ++i) {
        auto *action = new QAction(this);
        action->setObjectName(QLatin1String(names[i]));
        action->setCheckable(true);
        action->setShortcut(keys[i]);
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        m_modeGroup->addAction(action);
        m_modeMenu->addAction(action);
        addAction(action);
        m_modeActions[i] = action;
        const ViewMode mode = ViewMode(i);
        connect(action, &QAction::triggered, this, [this, mode] {
            setViewMode(mode);
            if (m_settings)
                m_settings->setViewMode(viewModeText(mode));
        });
    }
    m_modeActions[int(ViewMode::Single)]->setChecked(true);

    m_modeButton = new QToolButton(this);
    m_modeButton->setObjectName(QStringLiteral("toolButtonViewMode"));
    m_modeButton->setMenu(m_modeMenu);
    m_modeButton->setPopupMode(QToolButton::InstantPopup);
    m_modeButton->setIcon(QIcon(QStringLiteral(":/DocumentWidget/SearchResultPage.png")));
    m_modeButton->setAutoRaise(true);
    retranslateViewModes();
}

void DocumentWidget::retranslateViewModes()
{
    m_modeActions[int(ViewMode::Single)]->setText(tr("Single page"));
    m_modeActions[int(ViewMode::Continuous)]->setText(tr("Continuous"));
    m_modeActions[int(ViewMode::Facing)]->setText(tr("Two pages"));
    m_modeMenu->setTitle(tr("Page layout"));
    m_modeButton->setToolTip(tr("Page layout"));
    m_modeButton->setAccessibleName(tr("Page layout"));
    m_continuousWidget->setAccessibleName(tr("Document pages"));
}

QAction *DocumentWidget::viewModeAction(ViewMode mode) const
{
    return m_modeActions[int(mode)];
}

PageFit DocumentWidget::checkedFit() const
{
    return m_ui->actionZoomWidth->isChecked()  ? PageFit::Width
           : m_ui->actionZoomPage->isChecked() ? PageFit::Page
                                               : PageFit::None;
}

void DocumentWidget::wireContinuousView()
{
    ContinuousView *view = m_continuous.get();
    connect(view, &ContinuousView::pageNavigated, m_statistics.get(), &DisplayStatistics::pageNavigated);
    connect(view, &ContinuousView::pageAnswered, m_statistics.get(), &DisplayStatistics::pageAnswered);
    connect(view, &ContinuousView::pageFailed, m_statistics.get(), &DisplayStatistics::pageFailed);
    // Every page in view shows its search hits.
    connect(view, &ContinuousView::pagesInViewChanged, m_search.get(), &TextSearch::requestPageHits);
    connect(m_search.get(), &TextSearch::pageHitsArrived, view, &ContinuousView::showPageHits);
    connect(m_search.get(), &TextSearch::pageHitsCleared, view, &ContinuousView::clearPageHits);
    connect(view, &ContinuousView::pageChanged, m_bookmarks.get(), &BookmarksController::refreshControls);
    connect(view, &ContinuousView::pageChanged, m_cart.get(), &CartController::refreshControls);
    ThumbnailModel *rows = m_strip->model();
    connect(view, &ContinuousView::thumbnailOutline, rows, &ThumbnailModel::setOverlayRect);
    connect(view, &ContinuousView::thumbnailOutlineShown, rows, [rows](bool shown) {
        if (shown)
            rows->enableOverlay();
        else
            rows->disableOverlay();
    });
    connect(view, &ContinuousView::pageDisplayed, m_strip.get(), &ThumbnailStrip::pageShown);
    connect(view, &ContinuousView::pageDisplayFailed, m_strip.get(), &ThumbnailStrip::pageShown);
    connect(view, &ContinuousView::pageDisplayed, this, &DocumentWidget::pageDisplayed);
    connect(view, &ContinuousView::pageDisplayFailed, this, &DocumentWidget::pageDisplayFailed);
    connect(m_continuousWidget, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        QMenu menu(this);
        fillPageContextMenu(&menu);
        menu.exec(m_continuousWidget->mapToGlobal(pos));
    });
}

void DocumentWidget::setViewMode(ViewMode mode)
{
    m_modeActions[int(mode)]->setChecked(true);
    if (mode == m_mode)
        return;
    const ViewMode before = m_mode;
    m_mode = mode;
    const bool hadFocus = m_ui->graphicsView->hasFocus() || m_continuousWidget->hasFocus();
    m_switchingMode = true;
    // Each layout asks for the pages it shows before the other gives up its requests, so that a
    // page on its way is taken over from its download instead of being downloaded again.
    if (mode == ViewMode::Single) {
        m_continuousWidget->hide();
        m_ui->graphicsView->show();
        // The page keeps the pages' turn.
        m_display->view()->setBaseRotation(90 * m_continuous->quarterTurns());
        // The single page shows the page the reader is on; it counts as no new navigation.
        m_display->setFit(checkedFit());
        m_display->setInverted(m_ui->actionInvert->isChecked());
        m_display->changePage();
        m_continuous->setActive(false);
        m_toolbars->setPopupHost(m_ui->graphicsView);
        if (hadFocus)
            m_ui->graphicsView->setFocus();
    } else {
        if (before == ViewMode::Single) {
            m_display->setFit(PageFit::None);
            // The pages keep the single page's turn.
            m_continuous->setQuarterTurns(int(std::lround(m_display->view()->baseRotation() / 90.0)));
        }
        m_continuous->setInverted(m_ui->actionInvert->isChecked());
        m_continuous->setFit(checkedFit());
        m_continuous->setFacing(mode == ViewMode::Facing);
        m_ui->graphicsView->hide();
        m_continuousWidget->show();
        m_continuous->setActive(true, m_started && before == ViewMode::Single);
        if (before == ViewMode::Single)
            m_display->loader()->drop();
        // The cart's popup stands over the pages in view.
        m_toolbars->setPopupHost(m_continuousWidget);
        if (hadFocus)
            m_continuousWidget->setFocus();
    }
    m_switchingMode = false;
}
