/*
 * Runs one store order. It fetches the order's JSON, reads it into canvases (one per document),
 * asks the store once for each accepted document's page count, then adds one sub-row per canvas
 * and runs the canvases one at a time. Each step is started by a reply's finished signal or a
 * zero-time timer. Each step handler returns at once when the task has ended, so an abort stops
 * the chain at the next step. Only the reply held in m_currentReply is handled. Sub-tasks come
 * from the SubTaskFactory; the next one starts when the current one is destroyed, and the order
 * succeeds only if every sub-row succeeded.
 */
#include "operations/ordertask.h"

#include "document/service/documentapi.h"
#include "document/service/documentapianswers.h"
#include "document/service/webapiprotocolreply.h"
#include "network/storeaddress.h"
#include "network/syncneutral.h"
#include "operations/longtimeoperationitem.h"
#include "operations/orderdesk.h"
#include "operations/printsession.h"
#include "operations/subtaskfactory.h"
#include "operations/taskdialogs.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QPrinter>
#include <QTimer>

#include <cmath>
#include <limits>

namespace {

QString valueText(const QJsonValue &value)
{
    // Going through QVariant lets fields such as customerHash be given either as a number or as a
    // string.
    return value.toVariant().toString();
}

// A page number of an order: a whole number from 1 to the largest int, given as a number or as its
// decimal text. Anything else (0, negatives, fractions, 2^32 + 1) is not a page.
bool readPageNumber(const QJsonValue &value, int *page)
{
    double number = 0;
    if (value.isDouble()) {
        number = value.toDouble();
    } else if (value.isString()) {
        bool ok = false;
        // The text is read as a 64-bit integer, so "12" passes but "12.0" or "1e3" do not; the
        // range checks below then apply as for numbers.
        number = double(value.toString().trimmed().toLongLong(&ok));
        if (!ok)
            return false;
    } else {
        return false;
    }
    // 3.5 fails the floor test, 0 the lower bound, and 2147483648 the upper bound.
    if (!std::isfinite(number) || std::floor(number) != number || number < 1 ||
        number > double(std::numeric_limits<int>::max()))
        return false;
    *page = int(number);
    return true;
}

} // namespace

OrderTask::OrderTask(const QString &orderNumber, const QUrl &url, QNetworkAccessManager *manager,
                     TaskDialogs *dialogs, SubTaskFactory *factory, QObject *parent)
    : CommonTask(url, parent), m_orderNumber(orderNumber), m_manager(manager), m_dialogs(dialogs),
      m_factory(factory)
{
}

OrderTask::~OrderTask()
{
    // A sub-task still running must not call into an order that is gone, so its connections to
    // this order are cut.
    if (m_currentTask)
        m_currentTask->disconnect(this);
}

void OrderTask::start()
{
    // Deferred to the event loop, so the caller can finish binding the task to its row before the
    // first state change.
    QTimer::singleShot(0, this, &OrderTask::requestOrderJson);
}

void OrderTask::requestOrderJson()
{
    // Also reached through a retry, which may fire after an abort.
    if (isEnded())
        return;
    setState(State::Fetching);
    // Always the store's current description, never a cached one (a retry must reach the store).
    DocumentApi::Request request = DocumentApi::orderJson(m_url);
    request.request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    WebApiProtocolProxy *reply = DocumentApi::send(m_manager, request);
    // Parented to the task, so a reply still pending when the task is destroyed goes with it.
    reply->setParent(this);
    m_currentReply = reply;
    connect(reply, &WebApiProtocolReply::finished, this, &OrderTask::acceptOrderJsonReply);
}

WebApiProtocolReply *OrderTask::takeCurrentReply()
{
    // Only the awaited reply is taken. A late answer to a replaced request, or any reply after the
    // task ended, gives nullptr and is left alone.
    auto *reply = qobject_cast<WebApiProtocolReply *>(sender());
    if (!reply || reply != m_currentReply || isEnded())
        return nullptr;
    m_currentReply = nullptr;
    // deleteLater keeps the reply alive for the rest of the handler, which still reads its body.
    reply->deleteLater();
    return reply;
}

bool OrderTask::failed(WebApiProtocolReply *reply, std::function<void()> again)
{
    const QNetworkReply::NetworkError code = reply->error();
    if (code == QNetworkReply::NoError) {
        // A success resets the retry count, so the next request gets its full retries again.
        resetRetries();
        return false;
    }
    // When retryAfter declines the error, it is reported and the task fails. Either way the caller
    // stops handling this reply.
    if (!retryAfter(code, std::move(again))) {
        if (QNetworkReply *inner = reply->reply())
            reportReplyError(inner);
        else
            setCriticalStatus(tr("Network error"));
        setState(State::Failed);
    }
    return true;
}

void OrderTask::acceptOrderJsonReply()
{
    WebApiProtocolReply *reply = takeCurrentReply();
    if (!reply)
        return;
    if (failed(reply, [this] { requestOrderJson(); }))
        return;
    setState(State::Processing);
    setStatus(tr("Initializing..."));
    const QByteArray body = reply->reply() ? reply->reply()->readAll() : QByteArray();
    // A failed parse may have appended some canvases already, so the list is cleared.
    if (!parseOrder(body, &m_canvases)) {
        m_canvases.clear();
        setCriticalStatus(tr("Parsing order data error"));
        setState(State::Failed);
        return;
    }
    // Each document of the store is asked once for its page count; a document elsewhere is never
    // contacted (its sub-task fails when its turn comes).
    for (const TaskCanvas &canvas : qAsConst(m_canvases)) {
        // Duplicates are kept out in first-seen order: canvases of a.pdf, b.pdf and a.pdf ask for
        // two counts.
        if (OrderDesk::isAcceptedUrl(canvas.url()) && !m_countsToCheck.contains(canvas.url()))
            m_countsToCheck.append(canvas.url());
    }
    checkNextPageCount();
}

void OrderTask::checkNextPageCount()
{
    if (isEnded())
        return;
    // Once every count has been asked, or there was none to ask, the sub-rows are built.
    if (m_countsToCheck.isEmpty()) {
        showSubItems();
        return;
    }
    setState(State::Fetching);
    // Always the head of the list. It is removed only when its answer is accepted, so a retry asks
    // about the same document.
    DocumentApi::Request request = DocumentApi::pageSizes(m_countsToCheck.first());
    // The count only narrows what the order asks for: a refusal here says nothing about the
    // customer's synchronisation.
    request.request.setAttribute(SyncNeutralAttribute, true);
    WebApiProtocolProxy *reply = DocumentApi::send(m_manager, request);
    reply->setParent(this);
    m_currentReply = reply;
    connect(reply, &WebApiProtocolReply::finished, this, &OrderTask::acceptPageCountReply);
}

void OrderTask::acceptPageCountReply()
{
    WebApiProtocolReply *reply = takeCurrentReply();
    if (!reply)
        return;
    // A failed answer (after its retries) or one without pages leaves the count unknown: the order
    // goes on, and the store still checks the pages of each request.
    if (reply->error() != QNetworkReply::NoError &&
        retryAfter(reply->error(), [this] { checkNextPageCount(); }))
        return;
    resetRetries();
    setState(State::Processing);
    const QUrl document = m_countsToCheck.takeFirst();
    if (reply->error() == QNetworkReply::NoError) {
        int pageCount = 0;
        for (const PageSizeEntry &entry :
             parsePageSizes(reply->reply() ? reply->reply()->readAll() : QByteArray()))
            pageCount = qMax(pageCount, int(qMin(entry.page, unsigned(std::numeric_limits<int>::max()))));
        // A count of zero stores nothing, which later means the count is unknown.
        if (pageCount > 0)
            m_pageCounts.insert(document, pageCount);
    }
    checkNextPageCount();
}

void OrderTask::showSubItems()
{
    QQueue<LongTimeOperationItem *> subItems;
    for (const TaskCanvas &canvas : qAsConst(m_canvases)) {
        // Rows are built for all canvases before any runs and in the same order, so m_subItems and
        // m_canvases are dequeued in step.
        auto *item = new LongTimeOperationItem(canvas.operationType(),
                                               OrderDesk::documentInfo(canvas.url(), canvas.pages()));
        item->setProgressMaxValue(quint32(canvas.pages().size()));
        item->setProgressCurrentValue(0);
        item->setTaskStatus(tr("Pending..."));
        subItems.enqueue(item);
        m_subItems.enqueue(item);
    }
    // m_totalTasks is fixed here; each sub-task's position is derived from it as canvases are
    // taken.
    m_totalTasks = m_canvases.size();
    if (m_rootItem) {
        m_rootItem->setProgressMaxValue(quint32(subItems.size()));
        m_rootItem->setProgressCurrentValue(0);
    }
    emit addSubItems(m_rootItem, subItems);
    // The first sub-task starts from the event loop, after the rows have been added.
    QTimer::singleShot(0, this, &OrderTask::tryStartNext);
}

bool OrderTask::parseOrder(const QByteArray &body, QList<TaskCanvas> *canvases)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    // Anything but a JSON object fails the whole order.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    const QJsonObject order = document.object();
    // All three keys must be present; number is required but not read here.
    for (const char *key : {"number", "operation", "customerHash"}) {
        if (!order.contains(QLatin1String(key)))
            return false;
    }
    const QString customerHash = valueText(order.value(QLatin1String("customerHash")));
    // One operation covers the whole order, compared case-insensitively, so "Print" and "COPY"
    // pass; any other value fails the order.
    const QString operation = valueText(order.value(QLatin1String("operation"))).toLower();
    OperationType type;
    if (operation == QLatin1String("print"))
        type = PrintOperation;
    else if (operation == QLatin1String("copy"))
        type = CopyOperation;
    else
        return false;
    const QJsonValue documents = order.value(QLatin1String("documents"));
    if (!documents.isArray())
        return false;
    const QJsonArray list = documents.toArray();
    for (const QJsonValue &element : list) {
        // Elements that are not objects are skipped, but an object missing url or pages fails the
        // whole order.
        if (!element.isObject())
            continue;
        const QJsonObject entry = element.toObject();
        if (!entry.contains(QLatin1String("url")) || !entry.contains(QLatin1String("pages")))
            return false;
        const QUrl url(valueText(entry.value(QLatin1String("url"))));
        // A pages value that is not an array becomes an empty array and fails the check below.
        const QJsonArray pageValues = entry.value(QLatin1String("pages")).toArray();
        if (!url.isValid() || url.isEmpty() || pageValues.isEmpty())
            return false;
        QList<int> pages;
        for (const QJsonValue &value : pageValues) {
            int page = 0;
            // One bad page number fails the whole order, not only its document.
            if (!readPageNumber(value, &page))
                return false;
            pages.append(page);
        }
        canvases->append(TaskCanvas(url, type, pages, customerHash));
    }
    // An order with no object documents, such as an empty array, fails.
    return !canvases->isEmpty();
}

void OrderTask::tryStartNext()
{
    if (isEnded())
        return;
    // Called after each sub-task: the row of the one just ended decides whether the order still
    // counts as successful. With no previous row, nothing changes.
    if (m_currentSubItem && !m_currentSubItem->isSuccessful())
        m_allSucceeded = false;
    m_currentTask = nullptr;
    if (m_canvases.isEmpty()) {
        if (m_allSucceeded)
            setStatus(tr("Successfuly finished"));
        else
            setCriticalStatus(tr("Finished with errors. Unfold item for details"));
        // Progress is reported at its full total before the final state is set.
        emit progress(quint32(m_totalTasks));
        setState(m_allSucceeded ? State::Succeeded : State::Failed);
        return;
    }
    const TaskCanvas canvas = m_canvases.takeFirst();
    // With no row left, subItem is null; the sub-task still runs, and only the row updates are
    // skipped.
    LongTimeOperationItem *subItem = m_subItems.isEmpty() ? nullptr : m_subItems.dequeue().data();
    m_currentSubItem = subItem;
    // index is 1-based. With 3 canvases, taking the first leaves 2, so index is 1 and progress
    // reports 0 sub-tasks done.
    const int index = m_totalTasks - m_canvases.size();
    setStatus(tr("Prepare for executing next task"));
    emit progress(quint32(index - 1));

    // A document elsewhere than on the store's secure site is neither asked about nor contacted.
    if (!OrderDesk::isAcceptedUrl(canvas.url())) {
        skipSubTask(
            subItem, tr("Document address refused"),
            tr("Only documents of the store's secure site %1 are processed").arg(storeBaseUrl().toString()),
            false);
        return;
    }
    // Pages beyond the document's known count fail this document only.
    const int pageCount = m_pageCounts.value(canvas.url(), 0);
    for (int page : canvas.pages()) {
        if (pageCount > 0 && page > pageCount) {
            skipSubTask(subItem, tr("Parsing order data error"),
                        tr("Page %1 is not in the document %2").arg(page).arg(canvas.url().toString()),
                        false);
            return;
        }
    }
    CommonTask *task = nullptr;
    if (canvas.operationType() == PrintOperation) {
        // The printer dialog appears only while the order has no session, and later prints share
        // that session. After a cancel, the next print asks again.
        if (!m_printSession && m_dialogs) {
            const QSharedPointer<QPrinter> printer = m_dialogs->choosePrinter();
            if (printer)
                m_printSession = QSharedPointer<PrintSession>::create(printer);
        }
        if (isEnded())
            return; // aborted while the dialog was open
        if (!m_printSession) {
            skipSubTask(subItem, tr("Printer is not selected"), QString(), true);
            return;
        }
        task = m_factory ? m_factory->createPrintTask(canvas.url(), canvas.pages(), m_printSession,
                                                      canvas.customerHash(), this)
                         : nullptr;
    } else {
        // Unlike the printer, a file name is asked for each copy document.
        const QString fileName = m_dialogs ? OrderDesk::askCopyFileName(m_dialogs, canvas.url()) : QString();
        if (isEnded())
            return;
        if (fileName.isEmpty()) {
            skipSubTask(subItem, tr("Filename is not entered"), QString(), true);
            return;
        }
        task = m_factory ? m_factory->createCopyTask(canvas.url(), canvas.pages(), fileName,
                                                     canvas.customerHash(), this)
                         : nullptr;
    }
    // A missing factory, or one that makes no task (such as for a session without a printer),
    // fails only this document.
    if (!task) {
        skipSubTask(subItem, tr("Operation is not available"), QString(), false);
        return;
    }
    m_currentTask = task;
    if (subItem)
        connectTaskToItem(task, subItem);
    // %n is the total and %1 the position, giving for example "Executing 2 from 3 tasks".
    setStatus(tr("Executing %1 from %n tasks", nullptr, m_totalTasks).arg(index));
    // The next sub-task starts once this one is gone, whether it deletes itself or not.
    connect(task, &CommonTask::finished, task, &QObject::deleteLater);
    // Linked to destroyed rather than finished, so a sub-task deleted by any path still moves the
    // order on; abort() cuts this link first.
    connect(task, &QObject::destroyed, this, &OrderTask::tryStartNext);
    task->start();
}

void OrderTask::skipSubTask(LongTimeOperationItem *subItem, const QString &status, const QString &info,
                            bool askToCancelRest)
{
    if (subItem) {
        subItem->setCriticalTaskStatus(status);
        if (!info.isEmpty())
            subItem->setTaskInfo(info);
        subItem->setTaskState(State::Failed);
    }
    // Without this question an order of many documents would ask again and again, each dialog
    // modal, leaving the user no way to stop it.
    if (askToCancelRest && m_dialogs && !m_canvases.isEmpty() &&
        m_dialogs->cancelRestOfOrder(m_orderNumber, m_canvases.size())) {
        // The order may have been aborted while the modal question was open.
        if (isEnded())
            return;
        m_allSucceeded = false;
        setStatus(tr("Operation aborted"));
        setState(State::Aborted);
        return;
    }
    // Otherwise the next document is tried from the event loop, so a long run of skipped documents
    // does not nest calls.
    if (!isEnded())
        QTimer::singleShot(0, this, &OrderTask::tryStartNext);
}

void OrderTask::abort()
{
    if (isEnded())
        return;
    // A pending reply is disconnected before abort(), so its finished signal cannot reach the
    // handlers.
    if (WebApiProtocolReply *reply = qobject_cast<WebApiProtocolReply *>(m_currentReply.data())) {
        m_currentReply = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    if (CommonTask *task = m_currentTask) {
        // The sub-task's destruction must not start the next document, so this link is cut before
        // the sub-task is aborted.
        disconnect(task, &QObject::destroyed, this, &OrderTask::tryStartNext);
        task->abort();
    }
    setState(State::Aborted);
}
