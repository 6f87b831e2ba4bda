// Single-page widgets and their shared fetch queue against the store emulator, through the client's
// network manager and page-image replies.
#include "documentwidgetfixture.h"

#include "network/networkaccessmanagerex.h"
#include "support/storeemulator.h"
#include "viewer/pagewidget.h"
#include "viewer/pagewidgetmanager.h"

#include <QRegularExpression>

#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPixmap>
#include <QTimer>
#include <QUrlQuery>
#include <QtTest>

#include <memory>

namespace {

// A server's failure with a reason phrase of the test's choosing (the store emulator sends the
// standard phrases only): the reply fails at once with status 500 and that phrase.
class ReasonReply : public QNetworkReply
{
public:
    // Builds a reply that has already failed with status 500 and the chosen reason phrase; the
    // error and finished signals are sent from the event loop, after the caller has connected to
    // them.
    ReasonReply(const QNetworkRequest &request, const QByteArray &reason, QObject *parent)
        : QNetworkReply(parent)
    {
        setRequest(request);
        setUrl(request.url());
        setOperation(QNetworkAccessManager::GetOperation);
        // Opened read-only so the reply can be read, although readData yields no body.
        open(QIODevice::ReadOnly);
        setAttribute(QNetworkRequest::HttpStatusCodeAttribute, 500);
        setAttribute(QNetworkRequest::HttpReasonPhraseAttribute, reason);
        setError(QNetworkReply::InternalServerError, QStringLiteral("Server error"));
        QTimer::singleShot(0, this, [this] {
            emit errorOccurred(error());
            setFinished(true);
            emit finished();
        });
    }
    // There is nothing to abort, because the reply fails immediately.
    void abort() override {}

protected:
    qint64 readData(char *, qint64) override { return -1; }
};

class ReasonManager : public QNetworkAccessManager
{
public:
    QByteArray reason;

protected:
    // Every request, of any operation, gets a failing reply carrying the reason set at that
    // moment.
    QNetworkReply *createRequest(Operation, const QNetworkRequest &request, QIODevice *) override
    {
        return new ReasonReply(request, reason, this);
    }
};

} // namespace

class TestPageWidget : public DocumentWidgetFixture
{
    Q_OBJECT

private slots:
    void initTestCase() { setUp(); }
    void init();
    void cleanup();
    void fetchesOneAtATimeInSizeOrder();
    void destroyedWhileFetchingLetsNextStart();
    void resizedWhileQueuedIsFetchedOnceAtLatestSize();
    void longReasonPhraseIsCut_data();
    void longReasonPhraseIsCut();

private:
    std::unique_ptr<PageWidget> widget(const QString &id, int page);
    QUrl pageUrl(const QString &id, int page) const
    {
        // Builds the page URL under the document's store URL, for example /page/2/display for page
        // 2.
        return QUrl(m_store.documentUrl(id).toString() + QStringLiteral("/page/%1/display").arg(page));
    }
    QList<int> fetchedPages(const QString &id);

    // Recreated in init for each test and destroyed in cleanup before tearDown, so no queued fetch
    // carries into the next test.
    std::unique_ptr<PageWidgetManager> m_queue;
};

void TestPageWidget::init()
{
    m_queue = std::make_unique<PageWidgetManager>();
    m_queue->setNetworkManager(m_manager);
}

void TestPageWidget::cleanup()
{
    m_queue.reset();
    tearDown();
}

std::unique_ptr<PageWidget> TestPageWidget::widget(const QString &id, int page)
{
    return std::make_unique<PageWidget>(pageUrl(id, page), m_queue.get());
}

QList<int> TestPageWidget::fetchedPages(const QString &id)
{
    QList<int> pages;
    // Pulls the page number out of each recorded path, giving the order in which the store was
    // asked.
    const QRegularExpression number(QStringLiteral("/page/(\\d+)/display"));
    for (const StoreRequest &request :
         m_store.requests(QStringLiteral("/documents/%1/page/\\d+/display").arg(id)))
        pages.append(number.match(request.path).captured(1).toInt());
    return pages;
}

void TestPageWidget::fetchesOneAtATimeInSizeOrder()
{
    // The store refuses page 3.
    QVERIFY(m_store.addFault(StoreFault::status(QStringLiteral("/documents/portrait/page/3/display"), 403)));
    auto first = widget("portrait", 1);
    auto second = widget("portrait", 2);
    auto third = widget("portrait", 3);
    QSignalSpy firstDone(first.get(), &PageWidget::completed);
    QSignalSpy secondDone(second.get(), &PageWidget::completed);
    QSignalSpy thirdDone(third.get(), &PageWidget::completed);
    // They get their sizes in the order 2, 3, 1.
    for (PageWidget *w : {second.get(), third.get(), first.get()}) {
        w->resize(200, 300);
        w->show();
    }
    // The signal may already have fired before the wait begins, so a count of 1 is accepted too.
    QVERIFY(secondDone.wait(20000) || secondDone.size() == 1);
    QTRY_COMPARE_WITH_TIMEOUT(firstDone.size(), 1, 20000);
    QCOMPARE(secondDone.size(), 1);
    QCOMPARE(thirdDone.size(), 1);
    QVERIFY(!m_queue->isBusy());
    QCOMPARE(m_queue->waitingCount(), 0);

    QCOMPARE(fetchedPages("portrait"), (QList<int>{2, 3, 1}));
    // At most one page request is in flight at any moment, so the queue fetches one page at a
    // time.
    QCOMPARE(m_store.maxConcurrent(QStringLiteral("/documents/portrait/page/\\d+/display")), 1);

    // The 200 x 300 widget asks for its size, and the page fits it.
    const QUrlQuery asked(first->request().url());
    QCOMPARE(asked.queryItemValue(QStringLiteral("width")), QStringLiteral("200"));
    QCOMPARE(asked.queryItemValue(QStringLiteral("height")), QStringLiteral("300"));
    const QPixmap page = first->label()->pixmap(Qt::ReturnByValue);
    QVERIFY(!page.isNull());
    QVERIFY(page.width() <= 200 && page.height() <= 300);
    QVERIFY(page.width() == 200 || page.height() == 300);
    QVERIFY(first->toolTip().isEmpty());
    // The 403 refusal of page 3 becomes the tooltip text, while the successful page 1 has no
    // tooltip.
    QCOMPARE(third->toolTip(), QStringLiteral("Access is denied"));
}

void TestPageWidget::destroyedWhileFetchingLetsNextStart()
{
    // The slow body keeps page 1's fetch running, so page 2 has to wait in the queue behind it.
    QVERIFY(m_store.addFault(
        StoreFault::slowBody(QStringLiteral("/documents/landscape/page/1/display"), 512, 200)));
    auto slow = widget("landscape", 1);
    auto next = widget("landscape", 2);
    QSignalSpy nextDone(next.get(), &PageWidget::completed);
    slow->resize(120, 170);
    slow->show();
    QTRY_VERIFY(slow->isFetching());
    next->resize(120, 170);
    next->show();
    QVERIFY(m_queue->isBusy());
    // Destroying the widget whose fetch is running must free the queue so that the waiting page
    // starts and completes.
    slow.reset();
    QVERIFY(nextDone.wait(20000));
    QVERIFY(!next->label()->pixmap(Qt::ReturnByValue).isNull());
    QVERIFY(!m_queue->isBusy());
}

void TestPageWidget::resizedWhileQueuedIsFetchedOnceAtLatestSize()
{
    // The slow page 2 keeps the queue busy while page 1 waits and is resized from 100 x 100 to 200
    // x 300.
    QVERIFY(m_store.addFault(
        StoreFault::slowBody(QStringLiteral("/documents/rotated/page/2/display"), 512, 100)));
    auto slow = widget("rotated", 2);
    auto queued = widget("rotated", 1);
    QSignalSpy queuedDone(queued.get(), &PageWidget::completed);
    slow->resize(60, 80);
    slow->show();
    QTRY_VERIFY(slow->isFetching());
    queued->resize(100, 100);
    queued->show();
    queued->resize(200, 300);
    QVERIFY(queuedDone.wait(20000));
    QCOMPARE(queuedDone.size(), 1);
    QCOMPARE(fetchedPages("rotated").count(1), 1);
    // Page 1 (595 x 842) fills the width of the latest size.
    const QPixmap page = queued->label()->pixmap(Qt::ReturnByValue);
    QCOMPARE(page.width(), 200);
    QVERIFY(!m_queue->isBusy());
}

void TestPageWidget::longReasonPhraseIsCut_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("shown"); // characters of the phrase in the tooltip
    QTest::newRow("64 characters, whole") << 64 << 64;
    QTest::newRow("65 characters, cut") << 65 << 64;
    QTest::newRow("80 characters, cut") << 80 << 64;
}

// The server's reason phrase goes into the tooltip, at most 64 characters of it followed by "...".
void TestPageWidget::longReasonPhraseIsCut()
{
    QFETCH(int, length);
    QFETCH(int, shown);
    QByteArray reason;
    // The reason is the letters a to z repeated until it is the given length long.
    for (int i = 0; reason.size() < length; ++i)
        reason += char('a' + i % 26);
    ReasonManager network;
    network.reason = reason;
    // The queue uses the failing manager for this test only and is switched back to the fixture's
    // manager afterwards.
    m_queue->setNetworkManager(&network);
    auto page = widget("portrait", 1);
    QSignalSpy done(page.get(), &PageWidget::completed);
    page->resize(200, 300);
    page->show();
    QVERIFY(done.wait(10000));
    // A phrase longer than 64 characters is cut to its first 64 and followed by "...": 65
    // characters give 64 plus "...", while exactly 64 are shown whole.
    const QString phrase =
        QString::fromLatin1(reason.left(shown)) + (shown < length ? QStringLiteral("...") : QString());
    QCOMPARE(page->toolTip(), QStringLiteral("Error loading page\nServer replied: %1").arg(phrase));
    page.reset();
    m_queue->setNetworkManager(m_manager);
}

QTEST_MAIN(TestPageWidget)
#include "tst_pagewidget.moc"
