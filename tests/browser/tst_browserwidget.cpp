// The browser widget's own parts: history menus and the context menu.
#include "browser/browserwidget.h"
#include "browser/webpageex.h"

#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QWebElement>
#include <QWebFrame>
#include <QWebHistory>
#include <QWebView>

// Re-declares buildContextMenu with public access in this subclass, so the test can build the menu
// for a given point without sending a mouse event.
class ContextMenuBrowser : public BrowserWidget
{
public:
    ContextMenuBrowser() : BrowserWidget(nullptr) {}
    using BrowserWidget::buildContextMenu;
};

class TestBrowserWidget : public QObject
{
    Q_OBJECT

private:
    static QUrl pageUrl(const QString &title)
    {
        // Puts the same text in the title and the body, so each loaded page is known by its title.
        // The text is inserted unescaped, which is fine for the plain words and the 150-letter
        // title used here.
        return QUrl(QStringLiteral("data:text/html,<title>%1</title><p>%1</p>").arg(title));
    }

    static bool load(BrowserWidget &browser, const QUrl &url)
    {
        // The spy is created before setUrl, so an emission that happens during the call is still
        // counted.
        QSignalSpy finished(browser.webView(), &QWebView::loadFinished);
        browser.setUrl(url);
        // This is true once loadFinished arrives within 10 s, whatever its ok argument. A failed
        // load still returns true.
        return finished.wait(10000);
    }

    // Emitting aboutToShow without showing the menu lets whatever is connected to it fill the
    // menu, as opening it would. When steps is given, it collects each action's data as an int;
    // the history menus' data are the step offsets checked below, such as -1 for one page back.
    static QStringList showMenu(QMenu *menu, QList<int> *steps = nullptr)
    {
        emit menu->aboutToShow();
        QStringList texts;
        for (QAction *action : menu->actions()) {
            texts << action->text();
            if (steps)
                steps->append(action->data().toInt());
        }
        return texts;
    }

    static QStringList menuTexts(QMenu *menu)
    {
        QStringList texts;
        // Separators become "|" so the expected lists in contextMenus_data can show where they
        // fall.
        for (QAction *action : menu->actions())
            texts << (action->isSeparator() ? QStringLiteral("|") : action->text());
        return texts;
    }

private slots:
    void historyMenus()
    {
        BrowserWidget browser(nullptr);
        const QString longTitle = QString(150, QLatin1Char('t'));
        for (const QString &title : {QStringLiteral("One"), QStringLiteral("Two"), longTitle,
                                     QStringLiteral("Four"), QStringLiteral("Five")})
            QVERIFY(load(browser, pageUrl(title)));
        QWebHistory *history = browser.webView()->history();
        // Item 2 is the third page loaded, the one with the 150-letter title. Going there leaves
        // two entries behind and two ahead.
        history->goToItem(history->itemAt(2));
        QTRY_COMPARE(browser.webView()->title(), longTitle);

        QMenu *back = browser.action(QStringLiteral("actionBack"))->menu();
        QMenu *forward = browser.action(QStringLiteral("actionForward"))->menu();
        QList<int> steps;
        // The back menu lists the nearest page first: Two at step -1, then One at step -2.
        QCOMPARE(showMenu(back, &steps), (QStringList{"Two", "One"}));
        QCOMPARE(steps, (QList<int>{-1, -2}));
        steps.clear();
        QCOMPARE(showMenu(forward, &steps), (QStringList{"Four", "Five"}));
        QCOMPARE(steps, (QList<int>{1, 2}));
        // Opening a menu again replaces its entries; none are left behind.
        const int actions = browser.findChildren<QAction *>().size();
        for (int i = 0; i < 3; ++i) {
            showMenu(back);
            showMenu(forward);
        }
        QCOMPARE(browser.findChildren<QAction *>().size(), actions);

        // The second back entry leads to the page it names, two steps back.
        showMenu(back);
        // This triggers the entry with data -2 on page One.
        back->actions().at(1)->trigger();
        QTRY_COMPARE(browser.webView()->title(), QStringLiteral("One"));
        const QStringList ahead = showMenu(forward);
        QCOMPARE(ahead.size(), 4);
        QCOMPARE(ahead.at(0), QStringLiteral("Two"));
        // From One, the forward menu holds Two, the long title, Four and Five. The long title is
        // cut to its first 100 letters, followed by "...".
        QCOMPARE(ahead.at(1), longTitle.left(100) + QStringLiteral("..."));

        // The fourth forward entry is Five, four steps ahead. After it, nothing is ahead, so the
        // forward menu is empty and actionForward is disabled.
        forward->actions().at(3)->trigger();
        QTRY_COMPARE(browser.webView()->title(), QStringLiteral("Five"));
        QVERIFY(showMenu(forward).isEmpty());
        QVERIFY(browser.action(QStringLiteral("actionBack"))->isEnabled());
        QVERIFY(!browser.action(QStringLiteral("actionForward"))->isEnabled());
    }

    void contextMenus_data()
    {
        // selector picks the element whose centre the menu is built for. selectText first selects
        // the whole page.
        QTest::addColumn<QString>("selector");
        QTest::addColumn<bool>("selectText");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("link") << QStringLiteral("#link") << false
                              << QStringList{"Open link", "Open link in New Tab", "|", "Copy Link", "|",
                                             "Print"};
        QTest::newRow("link with a selection")
            << QStringLiteral("#link") << true
            << QStringList{"Open link", "Open link in New Tab", "|", "Copy Link", "Copy", "|", "Print"};
        QTest::newRow("text field") << QStringLiteral("#field") << false
                                    << QStringList{"Copy", "Paste", "|", "Print"};
        // An empty list means only that the menu must end with Print; the test does not fix the
        // entries before it.
        QTest::newRow("password field") << QStringLiteral("#secret") << false << QStringList();
        QTest::newRow("selected text")
            << QStringLiteral("#plain") << true << QStringList{"Copy", "|", "Print"};
    }
    void contextMenus()
    {
        QFETCH(QString, selector);
        QFETCH(bool, selectText);
        QFETCH(QStringList, texts);
        ContextMenuBrowser browser;
        // The widget is sized and shown so that the page is laid out and each element's geometry
        // gives a real point to aim at.
        browser.resize(800, 600);
        browser.show();
        QVERIFY(
            load(browser,
                 QUrl(QStringLiteral(
                     "data:text/html,<p id='plain' style='font-size:30px'>Plain words</p>"
                     "<p><a id='link' href='https://127.0.0.1:1/next' style='font-size:30px'>A link</a></p>"
                     "<p><input id='field' size='30'></p><p><input id='secret' type='password'></p>"))));
        if (selectText)
            browser.page()->triggerAction(QWebPage::SelectAll);
        const QWebElement element = browser.page()->mainFrame()->findFirstElement(selector);
        QVERIFY(!element.isNull());
        // The caller owns the returned menu, and unique_ptr deletes it at the end of each row.
        std::unique_ptr<QMenu> menu(browser.buildContextMenu(element.geometry().center()));
        const QStringList shown = menuTexts(menu.get());
        if (texts.isEmpty()) {
            // Nothing of ours applies: the page's own menu, then Print.
            QVERIFY(shown.size() >= 1);
            QCOMPARE(shown.last(), QStringLiteral("Print"));
        } else {
            QCOMPARE(shown, texts);
        }
        if (selector == QLatin1String("#link")) {
            QSignalSpy newTab(&browser, &BrowserWidget::linkClickedInNewTab);
            // In both link rows, index 1 is "Open link in New Tab". Triggering it must emit
            // linkClickedInNewTab once, carrying the link's href.
            menu->actions().at(1)->trigger();
            QCOMPARE(newTab.count(), 1);
            QCOMPARE(newTab.first().first().toUrl(), QUrl(QStringLiteral("https://127.0.0.1:1/next")));
        }
    }

    void finishedLoadsAreAnnounced()
    {
        BrowserWidget browser(nullptr);
        // One loadingComplete is expected for one finished load.
        QSignalSpy announced(&browser, &BrowserWidget::loadingComplete);
        QVERIFY(load(browser, pageUrl(QStringLiteral("Done"))));
        QCOMPARE(announced.count(), 1);
    }

    void titleFallsBackToTheUrl()
    {
        BrowserWidget browser(nullptr);
        QSignalSpy titles(&browser, &BrowserWidget::changeTitle);
        const QUrl untitled(QStringLiteral("data:text/html,<p>no title</p>"));
        QVERIFY(load(browser, pageUrl(QStringLiteral("Named"))));
        QVERIFY(load(browser, untitled));
        QStringList seen;
        for (const QList<QVariant> &signal : titles)
            seen << signal.first().toString();
        QVERIFY(!seen.contains(QString())); // never an empty caption
        QVERIFY(seen.contains(QStringLiteral("Named")));
        // The page without a title is captioned with its URL in string form, not with an empty
        // string.
        QCOMPARE(seen.last(), untitled.toString());
    }
};

QTEST_MAIN(TestBrowserWidget)
#include "tst_browserwidget.moc"
