// The delegate of the search results: the store's excerpts are rich text, so a hit marked bold is
// drawn bold and its tags are not shown.
#include "viewer/labeldelegate.h"

#include <QImage>
#include <QStandardItemModel>
#include <QTreeView>
#include <QtTest>

class TestLabelDelegate : public QObject
{
    Q_OBJECT

private slots:
    void boldExcerptIsDrawnBold();

private:
    struct Drawn
    {
        int darkPixels = 0;
        int width = 0; // from the first to the last dark column
    };
    static Drawn draw(const QString &text);
};

TestLabelDelegate::Drawn TestLabelDelegate::draw(const QString &text)
{
    // A tree of results as the viewer has it, drawn on the screen.
    QStandardItemModel model;
    model.appendRow(new QStandardItem(text));
    QTreeView view;
    view.setHeaderHidden(true);
    view.setModel(&model);
    view.setItemDelegate(new LabelDelegate(&view));
    QFont font = view.font();
    font.setPointSize(14);
    view.setFont(font);
    view.resize(400, 100);
    view.show();
    if (!QTest::qWaitForWindowExposed(&view))
        return {};
    const QRect row = view.visualRect(model.index(0, 0));
    const QImage image = view.viewport()->grab(row).toImage();
    Drawn drawn;
    int first = -1;
    int last = -1;
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            if (qGray(image.pixel(x, y)) < 100) {
                ++drawn.darkPixels;
                if (first < 0)
                    first = x;
                last = x;
            }
        }
    }
    drawn.width = first < 0 ? 0 : last - first + 1;
    return drawn;
}

void TestLabelDelegate::boldExcerptIsDrawnBold()
{
    const Drawn plain = draw(QStringLiteral("found here"));
    const Drawn bold = draw(QStringLiteral("<b>found</b> here"));
    // The whole excerpt is drawn, not a sliver of it.
    QVERIFY2(plain.width > 60, qPrintable(QString::number(plain.width)));
    // Heavier strokes, and no "<b>" drawn as text: about the width of the plain excerpt.
    QVERIFY2(bold.darkPixels > plain.darkPixels * 11 / 10,
             qPrintable(QStringLiteral("%1 %2").arg(bold.darkPixels).arg(plain.darkPixels)));
    QVERIFY2(bold.width < plain.width * 13 / 10,
             qPrintable(QStringLiteral("%1 %2").arg(bold.width).arg(plain.width)));
}

QTEST_MAIN(TestLabelDelegate)
#include "tst_labeldelegate.moc"
