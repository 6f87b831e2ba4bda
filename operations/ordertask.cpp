#include "operations/ordertask.h"

#include "document/service/documentapi.h"
#include "document/service/webapiprotocolreply.h"
#include "operations/longtimeoperationitem.h"
#include "operations/orderdesk.h"
#include "operations/subtaskfactory.h"
#include "operations/taskdialogs.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QPrinter>
#include <QTimer>

namespace {

QString valueText(const QJsonValue &value)
{
    return value.toVariant().toString();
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
    if (m_currentTask)
        m_currentTask->disconnect(this);
}

void OrderTask::start()
{
    QTimer::singleShot(0, this, &OrderTask::requestOrderJson);
}

void OrderTask::requestOrderJson()
{
    if (isEnded())
        return;
    setState(State::Fetching);
    // Always the store's current description, never a cached one (a retry must reach the store).
    DocumentApi::Request request = DocumentApi::orderJson(m_url);
    request.request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    WebApiProtocolProxy *reply = DocumentApi::send(m_manager, request);
    reply->setParent(this);
    m_currentReply = reply;
    connect(reply, &WebApiProtocolReply::finished, this, &OrderTask::acceptOrderJsonReply);
}

void OrderTask::acceptOrderJsonReply()
{
    auto *reply = qobject_cast<WebApiProtocolReply *>(sender());
    if (!reply || reply != m_currentReply || isEnded())
        return;
    m_currentReply = nullptr;
    reply->deleteLater();
    const QNetworkReply::NetworkError code = reply->error();
    if (code != QNetworkReply::NoError) {
        if (retryAfter(code, [this] { requestOrderJson(); }))
            return;
        if (QNetworkReply *inner = reply->reply())
            reportReplyError(inner);
        else
            setCriticalStatus(tr("Network error"));
        setState(State::Failed);
        return;
    }
    resetRetries();
    setState(State::Processing);
    setStatus(tr("Initializing..."));
    const QByteArray body = reply->reply() ? reply->reply()->readAll() : QByteArray();
    if (!parseOrder(body, &m_canvases)) {
        m_canvases.clear();
        setCriticalStatus(tr("Parsing order data error"));
        setState(State::Failed);
        return;
    }
    QQueue<LongTimeOperationItem *> subItems;
    for (const TaskCanvas &canvas : qAsConst(m_canvases)) {
        auto *item = new LongTimeOperationItem(canvas.operationType(),
                                               OrderDesk::documentInfo(canvas.url(), canvas.pages()));
        item->setProgressMaxValue(quint32(canvas.pages().size()));
        item->setProgressCurrentValue(0);
        item->setTaskStatus(tr("Pending..."));
        subItems.enqueue(item);
        m_subItems.enqueue(item);
    }
    m_totalTasks = m_canvases.size();
    if (m_rootItem) {
        m_rootItem->setProgressMaxValue(quint32(subItems.size()));
        m_rootItem->setProgressCurrentValue(0);
    }
    emit addSubItems(m_rootItem, subItems);
    QTimer::singleShot(0, this, &OrderTask::tryStartNext);
}

bool OrderTask::parseOrder(const QByteArray &body, QList<TaskCanvas> *canvases)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    const QJsonObject order = document.object();
    for (const char *key : {"number", "operation", "customerHash"}) {
        if (!order.contains(QLatin1String(key)))
            return false;
    }
    const QString customerHash = valueText(order.value(QLatin1String("customerHash")));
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
        if (!element.isObject())
            continue;
        const QJsonObject entry = element.toObject();
        if (!entry.contains(QLatin1String("url")) || !entry.contains(QLatin1String("pages")))
            return false;
        const QUrl url(valueText(entry.value(QLatin1String("url"))));
        const QVariantList pageValues = entry.value(QLatin1String("pages")).toVariant().toList();
        if (!url.isValid() || url.isEmpty() || pageValues.isEmpty())
            return false;
        QList<int> pages;
        for (const QVariant &page : pageValues)
            pages.append(page.toInt());
        canvases->append(TaskCanvas(url, type, pages, customerHash));
    }
    return !canvases->isEmpty();
}

void OrderTask::tryStartNext()
{
    if (isEnded())
        return;
    if (m_currentSubItem && !m_currentSubItem->isSuccessful())
        m_allSucceeded = false;
    m_currentTask = nullptr;
    if (m_canvases.isEmpty()) {
        if (m_allSucceeded)
            setStatus(tr("Successfuly finished"));
        else
            setCriticalStatus(tr("Finished with errors. Unfold item for details"));
        emit progress(quint32(m_totalTasks));
        setState(m_allSucceeded ? State::Succeeded : State::Failed);
        return;
    }
    const TaskCanvas canvas = m_canvases.takeFirst();
    LongTimeOperationItem *subItem = m_subItems.isEmpty() ? nullptr : m_subItems.dequeue().data();
    m_currentSubItem = subItem;
    const int index = m_totalTasks - m_canvases.size();
    setStatus(tr("Prepare for executing next task"));
    emit progress(quint32(index - 1));

    auto skip = [this, subItem](const QString &status) {
        if (subItem)
            subItem->setCriticalTaskStatus(status);
        QTimer::singleShot(0, this, &OrderTask::tryStartNext);
    };
    CommonTask *task = nullptr;
    if (canvas.operationType() == PrintOperation) {
        if (!m_printer && m_dialogs)
            m_printer = m_dialogs->choosePrinter();
        if (isEnded())
            return; // aborted while the dialog was open
        if (!m_printer) {
            skip(tr("Printer is not selected"));
            return;
        }
        task = m_factory ? m_factory->createPrintTask(canvas.url(), canvas.pages(), m_printer,
                                                      canvas.customerHash(), this)
                         : nullptr;
    } else {
        const QString fileName = m_dialogs
                                     ? m_dialogs->saveFileName(tr("Choose file to save"),
                                                               QStringLiteral("./"), tr("All Files (*)"))
                                     : QString();
        if (isEnded())
            return;
        if (fileName.isEmpty()) {
            skip(tr("Filename is not entered"));
            return;
        }
        task = m_factory ? m_factory->createCopyTask(canvas.url(), canvas.pages(), fileName,
                                                     canvas.customerHash(), this)
                         : nullptr;
    }
    if (!task) {
        skip(tr("Operation is not available"));
        return;
    }
    m_currentTask = task;
    if (subItem)
        connectTaskToItem(task, subItem);
    setStatus(tr("Executing %1 from %2 tasks").arg(index).arg(m_totalTasks));
    // The next sub-task starts once this one is gone, whether it deletes itself or not.
    connect(task, &CommonTask::finished, task, &QObject::deleteLater);
    connect(task, &QObject::destroyed, this, &OrderTask::tryStartNext);
    task->start();
}

void OrderTask::abort()
{
    if (isEnded())
        return;
    if (WebApiProtocolReply *reply = qobject_cast<WebApiProtocolReply *>(m_currentReply.data())) {
        m_currentReply = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    if (CommonTask *task = m_currentTask) {
        disconnect(task, &QObject::destroyed, this, &OrderTask::tryStartNext);
        task->abort();
    }
    setState(State::Aborted);
}
