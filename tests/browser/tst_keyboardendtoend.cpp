// A reader without a mouse: the client starts on the store's catalogue, the reader tabs to a
// document's link and opens it with Return, tabs from the store's page into the embedded viewer,
// turns the page with Space on "Move next", leaves the search field with Escape and moves between
// the window's regions with F6.
#include "browser/browserwidget.h"
#include "browser/mainwindow.h"
#include "support/clientwindow.h"
#include "support/testmain.h"
#include "viewer/documentwidget.h"
#include "viewer/navigator.h"

#include <QAccessible>
#include <QApplication>
#include <QDockWidget>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTreeWidget>
#include <QWebElement>
#include <QWebFrame>
#include <QWebView>

#include <functional>

class TestKeyboardEndToEnd : public QObject
{
    Q_OBJECT

private:
    ClientWindow m_client;

    static QString focusName()
    {
        QWidget *focus = QApplication::focusWidget();
        QAccessibleInterface *iface = focus ? QAccessible::queryAccessibleInterface(focus) : nullptr;
        return iface ? iface->text(QAccessible::Name) : QString();
    }

    // Presses key on the focused widget until done() holds; false after `limit` presses.
    static bool pressUntil(Qt::Key key, const std::function<bool()> &done, int limit = 60,
                           Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        for (int i = 0; i < limit && !done(); ++i) {
            QWidget *focus = QApplication::focusWidget();
            if (!focus)
                return false;
            QTest::keyClick(focus, key, modifiers);
        }
        return done();
    }

private slots:
    void initTestCase() { QVERIFY2(m_client.start(), qPrintable(m_client.errorString())); }

    void readsWithTheKeyboardAlone()
    {
        MainWindow *window = m_client.open();
        QVERIFY2(window, qPrintable(m_client.errorString()));
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        BrowserWidget *tab = m_client.tab();
        QWebView *view = tab->webView();
        QTRY_VERIFY_WITH_TIMEOUT(
            !view->page()->mainFrame()->findFirstElement(QStringLiteral("a[href='/read/portrait']")).isNull(),
            30000);
        view->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(view->hasFocus());

        // The catalogue: Tab to the document's link, Return follows it.
        const auto linkFocused = [view] {
            return view->page()
                ->mainFrame()
                ->findFirstElement(QStringLiteral("a[href='/read/portrait']"))
                .hasFocus();
        };
        QVERIFY(pressUntil(Qt::Key_Tab, linkFocused));
        QTest::keyClick(view, Qt::Key_Return);
        DocumentWidget *viewer = m_client.waitForViewer(tab);
        QVERIFY(viewer);
        QSignalSpy shown(viewer, &DocumentWidget::pageDisplayed);
        QTRY_VERIFY_WITH_TIMEOUT(!shown.isEmpty(), 30000);

        // The reading page: from the page's links into the viewer, to "Move next", and Space.
        if (!view->hasFocus() && !viewer->isAncestorOf(QApplication::focusWidget()))
            view->setFocus(Qt::OtherFocusReason);
        QVERIFY2(pressUntil(Qt::Key_Tab, [] { return focusName() == QLatin1String("Move next"); }),
                 qPrintable(focusName()));
        QVERIFY(viewer->isAncestorOf(QApplication::focusWidget()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(!shown.isEmpty() && shown.last().first().toInt() == 2, 30000);
        QCOMPARE(viewer->navigator()->current(), 2);

        // The viewer's shortcuts work while it has focus: back to page 1 with Ctrl+Home.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home, Qt::ControlModifier);
        QTRY_COMPARE(viewer->navigator()->current(), 1);

        // Ctrl+F goes to the search field, Escape back to the page.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F, Qt::ControlModifier);
        QTRY_COMPARE(focusName(), QStringLiteral("Search text"));
        QVERIFY(qobject_cast<QLineEdit *>(QApplication::focusWidget()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_COMPARE(focusName(), QStringLiteral("Page 1 of 3"));

        // On through the viewer and out of it, to the page's buttons after it.
        QWebElement print = view->page()->mainFrame()->findFirstElement(QStringLiteral("#print"));
        QVERIFY(pressUntil(Qt::Key_Tab, [&print] { return print.hasFocus(); }));
        QCOMPARE(QApplication::focusWidget(), view);

        // F6 moves between the address bar, the page and the operations panel (when shown).
        auto *panel = window->findChild<QDockWidget *>();
        QVERIFY(panel);
        panel->show();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6);
        QTRY_VERIFY(qobject_cast<QTreeWidget *>(QApplication::focusWidget()));
        QVERIFY(panel->isAncestorOf(QApplication::focusWidget()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6);
        QTRY_COMPARE(QApplication::focusWidget(), tab->addressField());
        QCOMPARE(focusName(), QStringLiteral("Address"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6);
        QTRY_COMPARE(QApplication::focusWidget(), view);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6, Qt::ShiftModifier);
        QTRY_COMPARE(QApplication::focusWidget(), tab->addressField());

        QVERIFY(m_client.close());
    }
};

FOLVANE_CLIENT_TEST_MAIN(TestKeyboardEndToEnd)
#include "tst_keyboardendtoend.moc"
