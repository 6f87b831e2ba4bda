// Text search of the document widget: the search page of the left panel, the result tree and the
// yellow hit rectangles over the page in view.
#include "document/viewer/documentwidget.h"

#include "ui_documentwidget.h"

#include "document/service/documentapi.h"
#include "document/service/documentapianswers.h"
#include "document/service/webapiprotocolreply.h"
#include "document/viewer/graphicsviewprivate.h"
#include "document/viewer/labeldelegate.h"
#include "document/viewer/navigator.h"
#include "document/viewer/scaler.h"
#include "document/viewer/sessionkeeper.h"

#include <QBrush>
#include <QGraphicsItemGroup>
#include <QGraphicsRectItem>
#include <QMap>
#include <QPen>
#include <QStandardItemModel>

namespace {

// The page number of a result row; the root row has none.
constexpr int PageRole = Qt::UserRole + 1;

} // namespace

// Both the Search button and Return in the line edit start search(); documentOpened's flag enables
// or disables the two input controls together.
void DocumentWidget::wireSearch()
{
    m_ui->treeViewSearchResult->setModel(m_searchResults);
    m_ui->treeViewSearchResult->setItemDelegate(new LabelDelegate(m_ui->treeViewSearchResult));
    connect(m_ui->pushButtonSearch, &QPushButton::clicked, this, &DocumentWidget::search);
    connect(m_ui->lineEditSearch, &QLineEdit::returnPressed, this, &DocumentWidget::search);
    connect(m_ui->pushButtonCancelSearch, &QPushButton::clicked, this, &DocumentWidget::cancelSearch);
    // The selection model is taken after setModel because setting a model gives the view a new
    // selection model, and a connection made before would stay on the old one.
    connect(m_ui->treeViewSearchResult->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &DocumentWidget::navigateThroughSearchResult);
    connect(this, &DocumentWidget::documentOpened, m_ui->lineEditSearch, &QWidget::setEnabled);
    connect(this, &DocumentWidget::documentOpened, m_ui->pushButtonSearch, &QWidget::setEnabled);
}

// Disconnecting before deleteLater keeps a finished() still queued from reaching the display
// slots; the caller's pointer is nulled, and a null request is ignored.
void DocumentWidget::forgetRequest(QPointer<WebApiProtocolReply> &request)
{
    if (!request)
        return;
    disconnect(request, nullptr, this, nullptr);
    request->deleteLater();
    request = nullptr;
}

void DocumentWidget::checkForEndedSession(WebApiProtocolReply *request)
{
    QNetworkReply *reply = request ? request->reply() : nullptr;
    // Only a 403 from the inner reply asks the session keeper to check; other statuses or a
    // missing reply change nothing.
    if (reply && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 403)
        m_session->check();
}

void DocumentWidget::search()
{
    const QString text = m_ui->lineEditSearch->text();
    // An empty field leaves the previous results, text and running request as they are.
    if (text.isEmpty())
        return;
    m_searchText = text;
    m_searchResults->clear();
    // The earlier search request is disconnected and freed, so its late answer never lands in the
    // freshly cleared tree.
    forgetRequest(m_searchRequest);
    m_searchRequest = DocumentApi::send(m_services.network, DocumentApi::search(m_parameters.url, text));
    // Without a request the tree stays empty and the controls keep their state, although
    // m_searchText already holds the new text.
    if (!m_searchRequest)
        return;
    m_ui->pageSearch->setCursor(Qt::WaitCursor);
    m_ui->lineEditSearch->setEnabled(false);
    m_ui->pushButtonSearch->setEnabled(false);
    m_ui->pushButtonCancelSearch->setEnabled(true);
    connect(m_searchRequest, &WebApiProtocolReply::finished, this, &DocumentWidget::displaySearchResult);
    // The highlight of the page in view is asked for at once with the new text, running beside the
    // search request.
    requestSearchResultHighlight();
}

void DocumentWidget::displaySearchResult()
{
    WebApiProtocolReply *request = m_searchRequest;
    // The sender check drops the finished() of a request that has since been replaced.
    if (!request || sender() != request)
        return;
    m_ui->pageSearch->unsetCursor();
    checkForEndedSession(request);
    if (request->error() != QNetworkReply::NoError) {
        QNetworkReply *reply = request->reply();
        const int status = reply ? reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() : 0;
        // Status 0 (no HTTP answer) or 200 means the failure is not the server's, so the wrapper's
        // own text is shown; otherwise the server's reason phrase. A 100-character message becomes
        // its first 64 characters plus "...".
        QString message =
            status == 0 || status == 200
                ? request->errorString()
                : QString::fromUtf8(
                      reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray());
        if (message.size() > 64)
            message = message.left(64) + QStringLiteral("...");
        // The tree shows its texts as HTML; the store's words are shown as text.
        m_searchResults->appendRow(
            new QStandardItem(tr("Error searching text. Server replied: %1").arg(message.toHtmlEscaped())));
    } else {
        // The map sorts pages ascending while each page keeps the parser's order: hits on pages 7,
        // 2, 7 give row "2" with one excerpt and row "7" with two.
        QMap<int, QStringList> pages;
        const QByteArray body = request->reply() ? request->reply()->readAll() : QByteArray();
        for (const DocumentSearchHit &hit : parseDocumentSearchHits(body))
            pages[int(hit.page)].append(hit.text);
        if (pages.isEmpty()) {
            m_searchResults->appendRow(new QStandardItem(tr("Nothing found")));
        } else {
            // Page rows and excerpt rows both carry PageRole, so selecting either navigates; the
            // root and the message rows carry none.
            auto *root = new QStandardItem(tr("Search result"));
            for (auto it = pages.constBegin(); it != pages.constEnd(); ++it) {
                auto *page = new QStandardItem(QIcon(QStringLiteral(":/DocumentWidget/SearchResultPage.png")),
                                               QString::number(it.key()));
                page->setData(it.key(), PageRole);
                for (const QString &excerpt : it.value()) {
                    auto *item = new QStandardItem(excerpt);
                    item->setData(it.key(), PageRole);
                    page->appendRow(item);
                }
                root->appendRow(page);
            }
            m_searchResults->appendRow(root);
            m_ui->treeViewSearchResult->expandAll();
        }
    }
    // The controls are given back and the request freed on every path, error and empty answer
    // included.
    m_ui->lineEditSearch->setEnabled(true);
    m_ui->pushButtonSearch->setEnabled(true);
    m_ui->pushButtonCancelSearch->setEnabled(false);
    forgetRequest(m_searchRequest);
}

void DocumentWidget::cancelSearch()
{
    m_searchResults->clear();
    clearSearchHighlight();
    forgetRequest(m_highlightRequest);
    // With the text emptied, later calls of requestSearchResultHighlight stop after clearing and
    // send nothing.
    m_searchText.clear();
    if (m_searchRequest && m_searchRequest->isRunning()) {
        // Its end shows the abort in the tree and gives the controls back.
        m_searchRequest->abort();
    } else {
        // No search is running, so no finished() will come to give the controls back; they are
        // given back here.
        m_ui->lineEditSearch->setEnabled(true);
        m_ui->pushButtonSearch->setEnabled(true);
    }
    m_ui->pushButtonCancelSearch->setEnabled(false);
}

void DocumentWidget::navigateThroughSearchResult()
{
    const QVariant page = m_ui->treeViewSearchResult->currentIndex().data(PageRole);
    // Rows without PageRole, such as the root or a message, leave the page unchanged.
    if (page.isValid())
        m_navigator->setCurrent(page.toInt());
}

void DocumentWidget::requestSearchResultHighlight()
{
    // Old rectangles go first, so a page change never shows the previous page's hits even when no
    // new request is sent.
    clearSearchHighlight();
    if (m_searchText.isEmpty())
        return;
    forgetRequest(m_highlightRequest);
    const int page = m_navigator->current();
    // A page number below 1 means no page is in view.
    if (page < 1)
        return;
    m_highlightRequest =
        DocumentApi::send(m_services.network, DocumentApi::pageSearch(m_parameters.url, page, m_searchText));
    if (!m_highlightRequest)
        return;
    // The page is kept with the request so its answer can be matched against the page in view.
    m_highlightRequest->context(QStringLiteral("pageNumber")) = page;
    connect(m_highlightRequest, &WebApiProtocolReply::finished, this,
            &DocumentWidget::displaySearchHighlight);
}

void DocumentWidget::displaySearchHighlight()
{
    WebApiProtocolReply *request = m_highlightRequest;
    // Only the newest highlight request is handled; an older one was already disconnected by
    // forgetRequest.
    if (!request || sender() != request)
        return;
    checkForEndedSession(request);
    // An answer for a page no longer in view is dropped.
    if (request->error() == QNetworkReply::NoError && request->reply() &&
        request->context(QStringLiteral("pageNumber")).toInt() == m_navigator->current()) {
        clearSearchHighlight();
        const QByteArray body = request->reply()->readAll();
        QGraphicsItemGroup *group = m_view->highlightGroup();
        // In page points: the group's scale turns them into the pixels of the picture in view.
        for (const QRectF &hit : parsePageSearchHits(body)) {
            auto *item = new QGraphicsRectItem(hit);
            item->setPen(Qt::NoPen);
            QColor yellow(Qt::yellow);
            // An alpha of 127 out of 255 keeps the page text readable through the yellow.
            yellow.setAlpha(127);
            item->setBrush(yellow);
            group->addToGroup(item);
        }
        // clearSearchHighlight reset the group's transform to identity, so the scale has to be
        // applied again once the items are in.
        scaleHighlightItemGroup();
    }
    forgetRequest(m_highlightRequest);
}

void DocumentWidget::clearSearchHighlight()
{
    QGraphicsItemGroup *group = m_view->highlightGroup();
    // The child list is copied first because removeFromGroup changes it during the loop.
    const QList<QGraphicsItem *> items = group->childItems();
    for (QGraphicsItem *item : items) {
        group->removeFromGroup(item);
        delete item;
    }
    // Transform and scale go back to identity so the next scaling starts from a neutral group.
    group->setTransform(QTransform());
    group->setScale(1);
}
