// What a screen reader finds in the client, read through Qt's accessibility interfaces as the
// platform bridge reads them (no bridge or daemon needed): from the main window through the tab's
// web view into the embedded document viewer, every control named with its role, the page view's
// announcements, and the Tab order through the store's page and the viewer.
#include "browser/browserwidget.h"
#include "browser/mainwindow.h"
#include "settings/settingsdialog.h"
#include "support/clientwindow.h"
#include "support/testmain.h"
#include "viewer/documentwidget.h"
#include "viewer/navigator.h"
#include "viewer/vieweraccessibility.h"

#include <QAccessible>
#include <QApplication>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QWebElement>
#include <QWebFrame>
#include <QWebView>

#include <functional>

namespace {

using Match = std::function<bool(QAccessibleInterface *)>;

// The first interface below root (root included) that matches, depth first, as a reader walks.
QAccessibleInterface *find(QAccessibleInterface *root, const Match &match, int depth = 0)
{
    if (!root || depth > 64)
        return nullptr;
    if (match(root))
        return root;
    for (int i = 0; i < root->childCount(); ++i) {
        if (QAccessibleInterface *found = find(root->child(i), match, depth + 1))
            return found;
    }
    return nullptr;
}

void collect(QAccessibleInterface *root, const Match &match, QList<QAccessibleInterface *> *found,
             int depth = 0)
{
    if (!root || depth > 64)
        return;
    if (match(root))
        *found << root;
    for (int i = 0; i < root->childCount(); ++i)
        collect(root->child(i), match, found, depth + 1);
}

Match named(const QString &name)
{
    return [name](QAccessibleInterface *iface) { return iface->text(QAccessible::Name) == name; };
}

Match ofObject(const QObject *object)
{
    return [object](QAccessibleInterface *iface) { return iface->object() == object; };
}

QString nameOf(QObject *object)
{
    QAccessibleInterface *iface = object ? QAccessible::queryAccessibleInterface(object) : nullptr;
    return iface ? iface->text(QAccessible::Name) : QString();
}

// The controls below root that a reader can act on and that say nothing about themselves.
QStringList unnamedControls(QAccessibleInterface *root, QList<QAccessibleInterface *> *controls)
{
    const QList<QAccessible::Role> roles{
        QAccessible::Button,  QAccessible::CheckBox,   QAccessible::EditableText, QAccessible::ComboBox,
        QAccessible::List,    QAccessible::Tree,       QAccessible::PageTab,      QAccessible::ButtonMenu,
        QAccessible::SpinBox, QAccessible::ProgressBar};
    collect(
        root,
        [&roles](QAccessibleInterface *iface) {
            auto *widget = qobject_cast<QWidget *>(iface->object());
            return widget && widget->isVisible() && roles.contains(iface->role());
        },
        controls);
    QStringList unnamed;
    for (QAccessibleInterface *iface : qAsConst(*controls)) {
        if (iface->text(QAccessible::Name).trimmed().isEmpty())
            unnamed << QStringLiteral("%1 (%2)").arg(
                QLatin1String(iface->object()->metaObject()->className()), iface->object()->objectName());
    }
    return unnamed;
}

} // namespace

class TestAccessibility : public QObject
{
    Q_OBJECT

private:
    ClientWindow m_client;
    MainWindow *m_window = nullptr;
    BrowserWidget *m_tab = nullptr;
    DocumentWidget *m_viewer = nullptr;

    QAccessibleInterface *windowInterface() const { return QAccessible::queryAccessibleInterface(m_window); }
    // The viewer as the reader reaches it: from the main window, through the tab's web view.
    QAccessibleInterface *viewerInterface() const
    {
        QAccessibleInterface *view = find(windowInterface(), ofObject(m_tab->webView()));
        return view ? find(view, ofObject(m_viewer)) : nullptr;
    }
    QAccessibleInterface *pageView() const
    {
        static const QRegularExpression pageName(QStringLiteral("^Page \\d+ of \\d+$"));
        return find(viewerInterface(), [](QAccessibleInterface *iface) {
            return pageName.match(iface->text(QAccessible::Name)).hasMatch();
        });
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_client.start(), qPrintable(m_client.errorString()));
        // The sample's page 3 is refused to this reader, as a page out of the customer's rights.
        QVERIFY(m_client.store()->addFault(
            StoreFault::status(QStringLiteral("/documents/portrait/page/3/.*"), 403)));
        m_window = m_client.open({m_client.store()->readingPageUrl(QStringLiteral("portrait"))});
        QVERIFY2(m_window, qPrintable(m_client.errorString()));
        m_tab = m_client.tab();
        m_viewer = m_client.waitForViewer(m_tab);
        QVERIFY(m_viewer);
        QSignalSpy shown(m_viewer, &DocumentWidget::pageDisplayed);
        QTRY_VERIFY_WITH_TIMEOUT(!shown.isEmpty(), 30000);
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window));
    }

    void cleanupTestCase()
    {
        if (m_window)
            QVERIFY(m_client.close());
    }

    void theWebViewListsTheViewer()
    {
        QAccessibleInterface *view = find(windowInterface(), ofObject(m_tab->webView()));
        QVERIFY(view);
        QCOMPARE(view->role(), QAccessible::WebDocument);
        QCOMPARE(view->text(QAccessible::Name), m_tab->webView()->title());
        QCOMPARE(view->childCount(), 1);
        QAccessibleInterface *viewer = view->child(0);
        QVERIFY(viewer);
        QCOMPARE(viewer->object(), m_viewer);
        // The way back up: a reader's bridge asks each object for its parent and its place there.
        QVERIFY(viewer->parent());
        QCOMPARE(viewer->parent()->object(), m_tab->webView());
        QCOMPARE(view->indexOfChild(viewer), 0);
    }

    void viewerControlsHaveNamesAndRoles_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("role");
        const auto button = int(QAccessible::Button);
        QTest::newRow("move next") << "Move next" << button;
        QTest::newRow("move last") << "Move last" << button;
        QTest::newRow("print") << "Print" << button;
        QTest::newRow("zoom in") << "Zoom in" << button;
        QTest::newRow("page field") << "Page number" << int(QAccessible::EditableText);
        // On Linux a combo box is named by its value; its text field carries the name (and a label
        // names the box itself: see zoomBoxIsLabelled).
        QTest::newRow("zoom box") << "Zoom" << -1;
        QTest::newRow("search field") << "Search text" << int(QAccessible::EditableText);
        QTest::newRow("search results") << "Search results" << int(QAccessible::Tree);
        QTest::newRow("thumbnails") << "Pages" << int(QAccessible::List);
        QTest::newRow("page view") << "Page 1 of 3" << -1;
        QTest::newRow("side panel toggle") << "Side panel" << -1;
    }

    void viewerControlsHaveNamesAndRoles()
    {
        QFETCH(QString, name);
        QFETCH(int, role);
        QAccessibleInterface *viewer = viewerInterface();
        QVERIFY(viewer);
        QAccessibleInterface *control = find(viewer, named(name));
        QVERIFY2(control, qPrintable(name));
        if (role >= 0)
            QCOMPARE(int(control->role()), role);
    }

    void zoomBoxIsLabelled()
    {
        // What a bridge reads for a combo box on Linux: its value, and the label it is labelled by.
        QAccessibleInterface *box = find(viewerInterface(), [](QAccessibleInterface *iface) {
            return iface->role() == QAccessible::ComboBox;
        });
        QVERIFY(box);
        QCOMPARE(box->text(QAccessible::Value), QStringLiteral("100%"));
        QStringList labels;
        for (const auto &relation : box->relations(QAccessible::Label))
            labels << relation.first->text(QAccessible::Name);
        QCOMPARE(labels, QStringList{QStringLiteral("Zoom")});
    }

    void everyControlIsNamed()
    {
        // Whatever a reader can act on in the window, the viewer included, says what it is.
        QList<QAccessibleInterface *> controls;
        const QStringList unnamed = unnamedControls(windowInterface(), &controls);
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral(", "))));
        QVERIFY(controls.size() > 20);
        QVERIFY(find(windowInterface(), [this](QAccessibleInterface *iface) {
            return iface->object() == m_tab->addressField() && iface->text(QAccessible::Name) == "Address";
        }));
    }

    void thePageViewAnnouncesTurnsAndRefusals()
    {
        // Its name follows the page (the widget raises the name change) and its description the
        // page's state; a refused page is an alert with the text the page view shows.
        QAccessibleInterface *view = pageView();
        QVERIFY(view);
        QCOMPARE(view->text(QAccessible::Name), QStringLiteral("Page 1 of 3"));
        QCOMPARE(view->text(QAccessible::Description), QStringLiteral("shown"));
        auto *announcer = m_viewer->findChild<ViewerAccessibility *>();
        QVERIFY(announcer);
        QSignalSpy alerts(announcer, &ViewerAccessibility::alerted);
        QSignalSpy shown(m_viewer, &DocumentWidget::pageDisplayed);
        QSignalSpy failed(m_viewer, &DocumentWidget::pageDisplayFailed);

        m_viewer->action(QStringLiteral("actionMoveNext"))->trigger();
        QCOMPARE(view->text(QAccessible::Name), QStringLiteral("Page 2 of 3"));
        QTRY_VERIFY_WITH_TIMEOUT(!shown.isEmpty(), 30000);
        QCOMPARE(view->text(QAccessible::Description), QStringLiteral("shown"));
        QVERIFY(alerts.isEmpty());

        m_viewer->action(QStringLiteral("actionMoveNext"))->trigger();
        QCOMPARE(view->text(QAccessible::Name), QStringLiteral("Page 3 of 3"));
        QTRY_VERIFY_WITH_TIMEOUT(!failed.isEmpty(), 30000);
        QCOMPARE(alerts.size(), 1);
        const QString alert = alerts.first().first().toString();
        QCOMPARE(alert, view->text(QAccessible::Description));
        QVERIFY2(alert.startsWith(QStringLiteral("refused: ")), qPrintable(alert));
        QVERIFY(alert.size() > QStringLiteral("refused: ").size());

        m_viewer->navigator()->moveFirst();
        QCOMPARE(view->text(QAccessible::Name), QStringLiteral("Page 1 of 3"));
        QTRY_COMPARE_WITH_TIMEOUT(view->text(QAccessible::Description), QStringLiteral("shown"), 30000);
    }

    void thumbnailsNameTheirPages()
    {
        QAccessibleInterface *viewer = viewerInterface();
        QAccessibleInterface *list = find(viewer, named(QStringLiteral("Pages")));
        QVERIFY(list);
        // Page 3 is refused to the customer: its thumbnail says so once it is known (the refused page
        // asked for it).
        const auto itemNames = [list] {
            QStringList names;
            for (int i = 0; i < list->childCount(); ++i)
                names << list->child(i)->text(QAccessible::Name);
            return names;
        };
        QTRY_COMPARE_WITH_TIMEOUT(itemNames(), (QStringList{"Page 1", "Page 2", "Page 3, not available"}),
                                  30000);
    }

    void tabGoesThroughTheViewerInVisualOrder()
    {
        // From the last link before the viewer, Tab walks into the viewer, through its controls and
        // out to the page's first button after it; Shift+Tab walks the same way back.
        QWebView *view = m_tab->webView();
        QWebFrame *frame = view->page()->mainFrame();
        view->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(view->hasFocus());
        QWebElement login = frame->findFirstElement(QStringLiteral("#login"));
        QWebElement print = frame->findFirstElement(QStringLiteral("#print"));
        QVERIFY(!login.isNull() && !print.isNull());
        login.setFocus();
        QVERIFY(login.hasFocus());

        const auto press = [](Qt::KeyboardModifiers modifiers) {
            QWidget *focus = QApplication::focusWidget();
            QVERIFY(focus);
            QTest::keyClick(focus, Qt::Key_Tab, modifiers);
        };
        QList<QWidget *> forward;
        for (int i = 0; i < 60; ++i) {
            press(Qt::NoModifier);
            QWidget *focus = QApplication::focusWidget();
            if (!m_viewer->isAncestorOf(focus))
                break;
            forward << focus;
        }
        QCOMPARE(QApplication::focusWidget(), view);
        QVERIFY(print.hasFocus());
        QVERIFY(forward.size() > 8);
        QStringList names;
        for (QWidget *stop : qAsConst(forward)) {
            names << nameOf(stop);
            QVERIFY2(!names.last().isEmpty(), stop->metaObject()->className());
        }
        QCOMPARE(names.first(), QStringLiteral("Side panel"));
        QCOMPARE(names.last(), pageView()->text(QAccessible::Name));
        for (const QString &control : {"Page number", "Move next", "Zoom in", "Rotate right"})
            QVERIFY2(names.contains(control), qPrintable(names.join(", ")));
        // The toolbar's stops run from left to right, one after the other.
        const int first = names.indexOf(QStringLiteral("Print"));
        const int last = names.indexOf(QStringLiteral("Rotate right"));
        QVERIFY(first > 0 && last > first);
        for (int i = first + 1; i <= last; ++i) {
            const int left = forward.at(i - 1)->mapTo(m_viewer, QPoint()).x();
            const int right = forward.at(i)->mapTo(m_viewer, QPoint()).x();
            QVERIFY2(left < right, qPrintable(names.mid(first, last - first + 1).join(", ")));
        }

        QList<QWidget *> backward;
        for (int i = 0; i < 60; ++i) {
            press(Qt::ShiftModifier);
            QWidget *focus = QApplication::focusWidget();
            if (!m_viewer->isAncestorOf(focus))
                break;
            backward.prepend(focus);
        }
        QCOMPARE(backward, forward);
        QCOMPARE(QApplication::focusWidget(), view);
        QVERIFY(login.hasFocus());
    }

    void theSettingsPageIsReachedAndNamed()
    {
        // The settings page, as the client's own page embeds it, is reached through its tab's web view.
        m_window->showSettingsDialog();
        QTRY_VERIFY_WITH_TIMEOUT(m_window->findChild<SettingsDialog *>(), 15000);
        SettingsDialog *settings = m_window->findChild<SettingsDialog *>();
        QTRY_VERIFY(settings->isVisible());
        QAccessibleInterface *page = find(windowInterface(), ofObject(settings));
        QVERIFY(page);
        QVERIFY(page->parent());
        QCOMPARE(page->parent()->role(), QAccessible::WebDocument);
        QList<QAccessibleInterface *> controls;
        const QStringList unnamed = unnamedControls(page, &controls);
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral(", "))));
        QVERIFY(controls.size() > 3);
    }
};

FOLVANE_CLIENT_TEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
