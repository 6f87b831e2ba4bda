/*
 * The tab container of the main window. It tells each browser tab whether it is the shown one
 * whenever a tab is inserted or the current tab changes. It also turns a tab's loading into a
 * cycling icon and closes tabs, though never the last one. The slots the browser widgets signal
 * find their own tab through sender(), so they do nothing when called directly.
 */
#include "browser/tabwidgetex.h"

#include "browser/browserwidget.h"
#include "browser/tabbarex.h"

#include <QTabBar>
#include <QUrl>
#include <QVariant>

TabWidgetEx::TabWidgetEx(QWidget *parent) : QTabWidget(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("TabWidgetEx"));
    resize(729, 506);
    setWindowTitle(QStringLiteral("TabWidget"));

    // The resources are numbered from 1, so list index 0 holds shoot1 and index 7 holds shoot8.
    for (int i = 1; i <= ProgressFrameCount; ++i)
        m_progressFrames.append(QIcon(QStringLiteral(":/icons/progress/shoot%1.png").arg(i)));

    setTabBar(new TabBarEx(this));
    setTabsClosable(true);
    setMovable(true);
    setDocumentMode(true);
    setElideMode(Qt::ElideRight);
    tabBar()->setExpanding(false);

    connect(this, &QTabWidget::tabCloseRequested, this, &TabWidgetEx::handleRemoveTab);
    // Both the close button and a middle click end in handleRemoveTab, so both obey the last-tab
    // rule.
    connect(static_cast<TabBarEx *>(tabBar()), &TabBarEx::closeTab, this, &TabWidgetEx::handleRemoveTab);
    connect(this, &QTabWidget::currentChanged, this, &TabWidgetEx::tellTabsWhichIsShown);
}

void TabWidgetEx::tabInserted(int index)
{
    QTabWidget::tabInserted(index);
    // The inserted tab may or may not become current, so every tab is told again rather than only
    // the new one.
    tellTabsWhichIsShown();
}

void TabWidgetEx::tellTabsWhichIsShown()
{
    for (int i = 0; i < count(); ++i) {
        if (auto *browser = qobject_cast<BrowserWidget *>(widget(i)))
            browser->setShownInTab(i == currentIndex());
    }
}

int TabWidgetEx::senderTabIndex() const
{
    // The result is -1 when the slot is called directly (no sender) or when the sender is not a
    // page of this widget.
    QWidget *widget = qobject_cast<QWidget *>(sender());
    return widget ? indexOf(widget) : -1;
}

void TabWidgetEx::handleRemoveTab(int i)
{
    if (count() <= 1) {
        // The last tab is never removed.
        setTabsClosable(false);
        return;
    }
    QWidget *page = widget(i);
    if (!page)
        return;
    removeTab(i);
    // The deletion is deferred, so a browser widget that asked to be closed through its own signal
    // is not destroyed while that signal is still being delivered.
    page->deleteLater();
}

void TabWidgetEx::handleTabCloseRequest()
{
    const int index = senderTabIndex();
    if (index >= 0)
        emit tabCloseRequested(index);
}

void TabWidgetEx::handleChangeTabCaption(QString caption)
{
    const int index = senderTabIndex();
    if (index < 0)
        return;
    setTabText(index, caption);
    setTabToolTip(index, caption);
}

void TabWidgetEx::showMovieFrame()
{
    const int index = senderTabIndex();
    if (index < 0)
        return;
    // The tab data holds the next frame to show. Example: data 7 shows shoot8 and stores 8; the
    // next call finds 8 > 7, shows frame 0 and stores 1, so the animation wraps around.
    const QVariant data = tabBar()->tabData(index);
    int frame = data.isValid() ? data.toInt() : 0;
    if (frame > ProgressFrameCount - 1 || frame < 0)
        frame = 0;
    setTabIcon(index, m_progressFrames.at(frame));
    tabBar()->setTabData(index, frame + 1);
}

void TabWidgetEx::setWebTabIcon()
{
    const int index = senderTabIndex();
    // An empty icon ends the progress animation for the sender's tab.
    if (index >= 0)
        setTabIcon(index, QIcon());
}

int TabWidgetEx::indexOfUrl(const QUrl &url) const
{
    for (int i = 0; i < count(); ++i) {
        auto *browser = qobject_cast<BrowserWidget *>(widget(i));
        // Exact QUrl equality, so a trailing slash or a different query makes it a different tab.
        if (browser && browser->url() == url)
            return i;
    }
    return -1;
}
