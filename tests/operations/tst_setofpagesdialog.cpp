/*
 * Tests the page-set dialog through its widgets. Text is typed with simulated key clicks into the
 * line edit, found by its object name, and OK is clicked through the button box. Each test then
 * checks the dialog result, the parsed page list and any error box. Other tests cover what the
 * input filter drops during typing, the OK button following empty and non-empty text, and the
 * order question from WidgetTaskDialogs, answered by a zero-delay timer once its modal box is
 * open.
 */
#include "operations/setofpagesdialog.h"
#include "operations/taskdialogs.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

class TestSetOfPagesDialog : public QObject
{
    Q_OBJECT

private slots:
    void accept_data();
    void accept();
    void typing_data();
    void typing();
    void emptyTextDisablesOk();
    void orderQuestionHasTheApplicationsTitle_data();
    void orderQuestionHasTheApplicationsTitle();
};

void TestSetOfPagesDialog::accept_data()
{
    QTest::addColumn<QString>("text");
    // An empty list in a row means the text must be refused.
    QTest::addColumn<QList<int>>("pages"); // empty: refused with the range message

    QTest::newRow("runs and singles")
        << "2-5,8,12-18" << QList<int>{2, 3, 4, 5, 8, 12, 13, 14, 15, 16, 17, 18};
    // A descending range expands downward.
    QTest::newRow("backwards") << "5-2" << QList<int>{5, 4, 3, 2};
    // The trailing comma is ignored, and repeated pages are kept.
    QTest::newRow("trailing comma, repeats kept") << "20,1,1," << QList<int>{20, 1, 1};
    QTest::newRow("past the end") << "21" << QList<int>();
    // A range that runs past the maximum is refused as a whole, not clipped.
    QTest::newRow("range past the end") << "15-25" << QList<int>();
    QTest::newRow("unfinished range") << "3-" << QList<int>();
}

// The text goes in through the keyboard, so the validator sees it as a user's typing would.
void TestSetOfPagesDialog::accept()
{
    QFETCH(QString, text);
    QFETCH(QList<int>, pages);

    SetOfPagesDialog dialog(1, 20);
    auto *edit = dialog.findChild<QLineEdit *>(QStringLiteral("m_editPages"));
    QVERIFY(edit);
    QTest::keyClicks(edit, text);
    // The filter leaves these texts unchanged, so any refusal comes from the OK click and not from
    // typing.
    QCOMPARE(edit->text(), text);
    dialog.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();

    auto *message = dialog.findChild<QMessageBox *>();
    if (pages.isEmpty()) {
        // The click returns while the box is still visible, so the box is shown without a blocking
        // loop.
        QVERIFY(message && message->isVisible());
        QCOMPARE(message->text(), QStringLiteral("You should choose pages in range 1-20."));
        QCOMPARE(message->icon(), QMessageBox::Critical);
        QVERIFY(message->windowTitle().isEmpty());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        // A refused text leaves pages() empty.
        QVERIFY(dialog.pages().isEmpty());
    } else {
        QVERIFY(!message);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.pages(), pages);
    }
}

void TestSetOfPagesDialog::typing_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");

    QTest::newRow("leading zero") << "0"
                                  << "";
    QTest::newRow("leading zero then digit") << "07"
                                             << "7";
    QTest::newRow("zero after the dash") << "2-05"
                                         << "2-5";
    // The maximum of 9999 allows at most four digits.
    QTest::newRow("five digits") << "12345"
                                 << "1234";
    // Letters and blanks are dropped; commas are kept.
    QTest::newRow("letters and blanks") << "1 a,2"
                                        << "1,2";
    QTest::newRow("double dash") << "1--3"
                                 << "1-3";
    // A zero after other digits stays, because only a leading zero is dropped.
    QTest::newRow("zero inside a number") << "10-20,"
                                          << "10-20,";
}

void TestSetOfPagesDialog::typing()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);

    SetOfPagesDialog dialog(1, 9999);
    auto *edit = dialog.findChild<QLineEdit *>(QStringLiteral("m_editPages"));
    QTest::keyClicks(edit, typed);
    QCOMPARE(edit->text(), shown);
}

void TestSetOfPagesDialog::emptyTextDisablesOk()
{
    SetOfPagesDialog dialog(1, 20);
    QPushButton *ok = dialog.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok);
    auto *edit = dialog.findChild<QLineEdit *>(QStringLiteral("m_editPages"));
    // OK starts disabled, because the text is empty.
    QVERIFY(!ok->isEnabled());
    QTest::keyClicks(edit, QStringLiteral("3"));
    QVERIFY(ok->isEnabled());
    QTest::keyClick(edit, Qt::Key_Backspace);
    QVERIFY(!ok->isEnabled());
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Pages"));
    QCOMPARE(dialog.size(), QSize(351, 109));
}

void TestSetOfPagesDialog::orderQuestionHasTheApplicationsTitle_data()
{
    QTest::addColumn<int>("answer"); // a QMessageBox::StandardButton
    QTest::newRow("yes: cancel the rest") << int(QMessageBox::Yes);
    QTest::newRow("no: go on") << int(QMessageBox::No);
}

// The real question of an order: asked under the application's name, and its answer counts.
void TestSetOfPagesDialog::orderQuestionHasTheApplicationsTitle()
{
    QFETCH(int, answer);
    QString title;
    QString text;
    // Fires from inside the modal loop that cancelRestOfOrder starts, so the box is the active
    // modal widget by then. The lambda runs before that call returns, which keeps the captured
    // references valid.
    QTimer::singleShot(0, this, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        QVERIFY(box);
        title = box->windowTitle();
        text = box->text();
        box->button(QMessageBox::StandardButton(answer))->click();
    });
    WidgetTaskDialogs dialogs;
    const bool cancel = dialogs.cancelRestOfOrder(QStringLiteral("9001"), 3);
    // Only Yes cancels the rest of the order.
    QCOMPARE(cancel, answer == QMessageBox::Yes);
    QCOMPARE(title, QStringLiteral("Folvane"));
    QCOMPARE(text, QStringLiteral("Order 9001: 3 more documents are waiting. Cancel the rest of the order?"));
}

QTEST_MAIN(TestSetOfPagesDialog)
#include "tst_setofpagesdialog.moc"
