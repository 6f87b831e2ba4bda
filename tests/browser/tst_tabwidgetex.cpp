/*
 * Drives the extended tab widget with bare tab contents whose signals are wired to the widget's
 * slots, as a real tab's would be. The slots work out which tab to change from the signal's
 * sender, so each test emits from a content widget and then reads back that tab's text, icon, data
 * or count. The tests cover keeping the last tab, closing with a middle click on the bar,
 * fixed-width captions, cycling progress icons, ignoring senders that are not tabs, finding a tab
 * by URL, and telling browser tabs and their viewers which one is shown.
 */
#include "browser/browserwidget.h"
#include "browser/tabbarex.h"
#include "browser/tabwidgetex.h"
#include "viewer/documentwidget.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QWebView>

// A tab content that can drive the tab widget's sender-based slots.
class TabContent : public QWidget
{
    Q_OBJECT
signals:
    // Each signal stands in for one a real tab emits; addContent connects frame, caption and
    // closeMe, while loaded is connected only in the test that needs it.
    void frame();
    void caption(QString text);
    void closeMe();
    void loaded();
};

class TestTabWidgetEx : public QObject
{
    Q_OBJECT

private:
    // Creates the content without a parent and adds it as a tab titled "tab", so later captions
    // can be compared against that title.
    static TabContent *addContent(TabWidgetEx &tabs)
    {
        auto *content = new TabContent;
        tabs.addTab(content, QStringLiteral("tab"));
        QObject::connect(content, &TabContent::frame, &tabs, &TabWidgetEx::showMovieFrame);
        QObject::connect(content, &TabContent::caption, &tabs, &TabWidgetEx::handleChangeTabCaption);
        QObject::connect(content, &TabContent::closeMe, &tabs, &TabWidgetEx::handleTabCloseRequest);
        return content;
    }

    // Sends only a release, with no press before it, at pos in tab bar coordinates; closing is
    // expected to happen on the release alone.
    static void releaseMiddle(TabWidgetEx &tabs, QPoint pos)
    {
        QTest::mouseRelease(tabs.tabBar(), Qt::MiddleButton, Qt::NoModifier, pos);
    }

private slots:
    // The single tab must survive both a removal by index and its own close request, and its close
    // button is expected to be hidden.
    void lastTabIsNeverRemoved()
    {
        TabWidgetEx tabs;
        QPointer<TabContent> only = addContent(tabs);
        tabs.handleRemoveTab(0);
        emit only->closeMe();
        // Flushes deferred deletions so that a deleteLater on the content would clear the QPointer
        // before the check below.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(tabs.count(), 1);
        QVERIFY(only);
        QVERIFY(!tabs.tabsClosable());
    }

    void middleClickClosesTheTabUnderThePointer()
    {
        TabWidgetEx tabs;
        // The widget is shown and sized so that tabRect returns real geometry and a point near the
        // right edge of the bar lies beside both tabs.
        tabs.resize(600, 200);
        tabs.show();
        QPointer<TabContent> first = addContent(tabs);
        QPointer<TabContent> second = addContent(tabs);
        // The cast assumes the widget's bar is a TabBarEx; the spy counts one closeTab per middle
        // click the bar handles itself.
        QSignalSpy closeSpy(static_cast<TabBarEx *>(tabs.tabBar()), &TabBarEx::closeTab);

        // Released beside the tabs: the base bar gets it, nothing closes.
        releaseMiddle(tabs, QPoint(tabs.tabBar()->width() - 2, tabs.tabBar()->height() / 2));
        QCOMPARE(closeSpy.count(), 0);
        QCOMPARE(tabs.count(), 2);

        releaseMiddle(tabs, tabs.tabBar()->tabRect(1).center());
        QCOMPARE(closeSpy.count(), 1);
        QCOMPARE(tabs.count(), 1);
        // The closed content may go through deferred deletion, so the check keeps polling until
        // the QPointer clears.
        QTRY_VERIFY(!second);

        // The only tab stays and loses its close button.
        releaseMiddle(tabs, tabs.tabBar()->tabRect(0).center());
        QCOMPARE(tabs.count(), 1);
        QVERIFY(first);
        QVERIFY(!tabs.tabsClosable());
    }

    // Two tabs in an 800 pixel wide widget, with a 200 character caption that cannot fit: text and
    // tooltip keep the full string, while the tab keeps TabBarEx::TabWidth and the shown text is
    // elided on the right.
    void longCaptionKeepsTheFixedWidth()
    {
        TabWidgetEx tabs;
        tabs.resize(800, 200);
        tabs.show();
        TabContent *content = addContent(tabs);
        addContent(tabs);
        const QString caption = QString(200, QLatin1Char('x'));
        emit content->caption(caption);
        QCOMPARE(tabs.tabText(0), caption);
        QCOMPARE(tabs.tabToolTip(0), caption);
        QCOMPARE(tabs.tabBar()->tabRect(0).width(), TabBarEx::TabWidth);
        QVERIFY(tabs.tabBar()->tabRect(0).height() >= TabBarEx::MinimumTabHeight);
        QCOMPARE(tabs.elideMode(), Qt::ElideRight);
    }

    // After the n-th frame signal the icon is frame (n - 1) % ProgressFrameCount and the tab data
    // holds that index plus one. For example, the first signal shows frame 0 and stores 1. Nine
    // signals wrap the cycle whenever ProgressFrameCount is below nine.
    void progressFramesCycle()
    {
        TabWidgetEx tabs;
        addContent(tabs);
        // The animated tab is the second one, so tab 0 shows that the slot changes only the
        // sender's tab.
        TabContent *content = addContent(tabs);
        for (int signal = 1; signal <= 9; ++signal) {
            emit content->frame();
            const int expectedFrame = (signal - 1) % TabWidgetEx::ProgressFrameCount;
            QCOMPARE(tabs.tabIcon(1).cacheKey(), tabs.progressFrame(expectedFrame).cacheKey());
            QCOMPARE(tabs.tabBar()->tabData(1).toInt(), expectedFrame + 1);
        }
        QVERIFY(tabs.tabIcon(0).isNull()); // other tabs are untouched

        // A finished load clears the icon; the next load continues from the kept frame number.
        QObject::connect(content, &TabContent::loaded, &tabs, &TabWidgetEx::setWebTabIcon);
        // loaded clears the icon but not the stored number, so the next frame continues from the
        // index kept in tab data, which the test expects to be 1.
        emit content->loaded();
        QVERIFY(tabs.tabIcon(1).isNull());
        emit content->frame();
        QCOMPARE(tabs.tabIcon(1).cacheKey(), tabs.progressFrame(1).cacheKey());
    }

    void sendersOutsideTheTabsAreIgnored()
    {
        TabWidgetEx tabs;
        addContent(tabs);
        // Never added as a tab; its caption signal reaches the slot but matches no tab, so tab 0
        // keeps its text.
        TabContent stranger;
        QObject::connect(&stranger, &TabContent::caption, &tabs, &TabWidgetEx::handleChangeTabCaption);
        emit stranger.caption(QStringLiteral("stranger"));
        QCOMPARE(tabs.tabText(0), QStringLiteral("tab"));
    }

    // Tabs are: plain widget at 0, "other" at 1, and url at both 2 and 3. indexOfUrl must skip the
    // plain widget, return the lower index 2 for the duplicate, and give -1 for a URL no tab
    // shows.
    void indexOfUrlReturnsTheFirstTab()
    {
        TabWidgetEx tabs;
        const QUrl url(QStringLiteral("data:text/html,<p>same</p>"));
        const QUrl other(QStringLiteral("data:text/html,<p>other</p>"));
        tabs.addTab(new QWidget, QStringLiteral("plain"));
        for (const QUrl &each : {other, url, url}) {
            auto *browser = new BrowserWidget(nullptr);
            tabs.addTab(browser, each.toString());
            QSignalSpy loaded(browser->webView(), &QWebView::loadFinished);
            browser->setUrl(each);
            // Each data URL load is awaited so that every browser reports its URL before the
            // lookups.
            QVERIFY(loaded.wait());
        }
        QCOMPARE(tabs.indexOfUrl(url), 2);
        QCOMPARE(tabs.indexOfUrl(other), 1);
        QCOMPARE(tabs.indexOfUrl(QUrl(QStringLiteral("data:text/html,none"))), -1);
    }

    // The first tab added becomes current, so only the first browser starts out shown.
    void browserTabsAndTheirViewersLearnWhichIsShown()
    {
        TabWidgetEx tabs;
        auto *first = new BrowserWidget(nullptr);
        auto *second = new BrowserWidget(nullptr);
        tabs.addTab(first, QStringLiteral("first"));
        tabs.addTab(new QWidget, QStringLiteral("plain"));
        tabs.addTab(second, QStringLiteral("second"));
        QVERIFY(first->isShownInTab());
        QVERIFY(!second->isShownInTab());

        // A viewer in the background tab is told at once, and follows every change.
        DocumentParameters parameters;
        // Only the viewer's priority is checked, so this document is never waited for.
        parameters.url = QUrl(QStringLiteral("https://127.0.0.1:1/documents/none"));
        auto *viewer = new DocumentWidget(parameters, ViewerServices(), second);
        second->connectDocumentViewer(viewer);
        // Connecting the viewer sets its priority at once: 2 while its browser is in a background
        // tab.
        QCOMPARE(viewer->priority(), 2);
        QSignalSpy firstShown(first, &BrowserWidget::shownInTabChanged);
        // Switching to the second browser should raise its viewer to priority 1 and emit
        // shownInTabChanged(false) once from the first browser.
        tabs.setCurrentIndex(2);
        QVERIFY(second->isShownInTab());
        QCOMPARE(viewer->priority(), 1);
        QCOMPARE(firstShown.size(), 1);
        QCOMPARE(firstShown.first().first().toBool(), false);
        // The plain tab is neither browser, so both report not shown and the viewer falls back to
        // priority 2.
        tabs.setCurrentIndex(1);
        QVERIFY(!first->isShownInTab() && !second->isShownInTab());
        QCOMPARE(viewer->priority(), 2);
    }
};

QTEST_MAIN(TestTabWidgetEx)
#include "tst_tabwidgetex.moc"
