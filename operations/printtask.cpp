#include "operations/printtask.h"

#include "document/service/documentapi.h"
#include "document/service/documentapianswers.h"
#include "document/service/memorymanager.h"
#include "document/service/webapiprotocolreply.h"
#include "operations/abstractprintperformer.h"
#include "operations/printerthread.h"

#include <QFileInfo>
#include <QFinalState>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalTransition>
#include <QState>
#include <QStateMachine>
#include <QTimer>

namespace {

bool isFinalError(QNetworkReply::NetworkError error)
{
    return error == QNetworkReply::ContentAccessDenied ||
           error == QNetworkReply::ContentOperationNotPermittedError ||
           error == QNetworkReply::OperationCanceledError;
}

} // namespace

class PrintTaskPrivate
{
public:
    PrintTaskPrivate(const QList<int> &pages, AbstractPrintPerformer *performer)
        : pages(pages), pagesToPrint(pages), grayscale(performer->isGrayscale()), performer(performer)
    {
    }
    ~PrintTaskPrivate() { delete machine; }

    bool atEnd() const { return current >= pagesToPrint.size(); }

    QList<int> pages;
    int printedCount = 0;
    QList<int> pagesToPrint;
    int current = 0; // index into pagesToPrint of the next page
    bool grayscale;
    QSizeF pageSize{-1, -1};
    AbstractPrintPerformer *performer;
    QByteArray pageBody; // the picture of the page being printed

    QStateMachine *machine = nullptr;
    QState *rootState = nullptr;
    QState *idleState = nullptr;
    QState *checkingState = nullptr;
    QState *preparingState = nullptr;
    QState *gettingPageState = nullptr;
    QState *printingState = nullptr;
    QFinalState *abortedState = nullptr;
    QFinalState *pageFailedState = nullptr;
    QFinalState *printerFailedState = nullptr;
    QFinalState *doneState = nullptr;

    bool reachedDone = false;
    bool printerFailed = false;
};

PrintTask::PrintTask(const QUrl &docUrl, const QList<int> &pages, AbstractPrintPerformer *performer,
                     const QString &customerHash, QNetworkAccessManager *manager, QObject *parent)
    : CommonTask(docUrl, parent), d(new PrintTaskPrivate(pages, performer)), customerHash(customerHash),
      m_manager(manager)
{
    d->machine = new QStateMachine(this);
    d->machine->setGlobalRestorePolicy(QState::DontRestoreProperties);
    d->rootState = new QState(d->machine);
    d->idleState = new QState(d->rootState);
    d->checkingState = new QState(d->rootState);
    d->preparingState = new QState(d->rootState);
    d->gettingPageState = new QState(d->rootState);
    d->printingState = new QState(d->rootState);
    d->abortedState = new QFinalState(d->machine);
    d->pageFailedState = new QFinalState(d->machine);
    d->printerFailedState = new QFinalState(d->machine);
    d->doneState = new QFinalState(d->machine);
    d->rootState->setInitialState(d->idleState);
    d->machine->setInitialState(d->rootState);

    connect(d->checkingState, &QState::entered, this, &PrintTask::checkPermission);
    connect(d->preparingState, &QState::entered, this, &PrintTask::performerBegin);
    connect(d->gettingPageState, &QState::entered, this, &PrintTask::getPage);
    connect(d->printingState, &QState::entered, this, &PrintTask::printPage);
    connect(d->doneState, &QState::entered, this, &PrintTask::performerEnd);

    d->rootState->addTransition(this, &PrintTask::abortPrinting, d->abortedState);
    d->idleState->addTransition(this, &PrintTask::started, d->checkingState);
    d->checkingState->addTransition(this, &PrintTask::operationGranted, d->preparingState);
    d->checkingState->addTransition(this, &PrintTask::documentError, d->abortedState);
    d->preparingState->addTransition(this, &PrintTask::startPrinting, d->gettingPageState);
    d->preparingState->addTransition(performer, &AbstractPrintPerformer::error, d->printerFailedState);
    d->gettingPageState->addTransition(this, &PrintTask::pageReady, d->printingState);
    d->gettingPageState->addTransition(this, &PrintTask::pageError, d->pageFailedState);
    // The last page printed is not yet success: that waits for the printer's end step.
    d->gettingPageState->addTransition(this, &PrintTask::noMorePages, d->doneState);
    // A page counts as printed only when the performer says so; leaving the state through an error
    // or an abort does not advance.
    QSignalTransition *printed =
        d->printingState->addTransition(performer, &AbstractPrintPerformer::printed, d->gettingPageState);
    connect(printed, &QSignalTransition::triggered, this, &PrintTask::advance);
    d->printingState->addTransition(performer, &AbstractPrintPerformer::error, d->printerFailedState);

    connect(performer, &AbstractPrintPerformer::error, this, &PrintTask::forwardPerformerError);
    connect(d->machine, &QStateMachine::finished, this, &PrintTask::finalize);
    d->machine->start();
}

void PrintTask::setMemoryManager(MemoryManager *memory)
{
    m_memory = memory;
}

PrintTask::~PrintTask()
{
    if (QObject *reply = m_currentReply.data()) {
        reply->disconnect(this);
        if (auto *apiReply = qobject_cast<WebApiProtocolReply *>(reply))
            apiReply->abort();
        reply->deleteLater();
    }
    if (permissionReply) {
        permissionReply->disconnect(this);
        permissionReply->abort();
        permissionReply->deleteLater();
    }
    if (printerThread) {
        // Only when the task goes before the performer came back (the application quits).
        printerThread->quit();
        printerThread->wait();
        delete printerThread.data();
    }
    delete d;
}

void PrintTask::start()
{
    if (d->machine->isRunning())
        emit started();
    else
        d->rootState->setInitialState(d->checkingState);
}

void PrintTask::abort()
{
    // Nothing more of this task reaches the item that asked for the abort.
    if (QObject *asker = sender())
        disconnect(this, nullptr, asker, nullptr);
    if (d->machine->isRunning())
        emit abortPrinting();
    else
        d->rootState->setInitialState(d->abortedState);
}

void PrintTask::checkPermission()
{
    if (!d->machine->configuration().contains(d->checkingState))
        return; // a retry that comes after the task was aborted
    setStatus(tr("Checking permissions..."));
    // Always the store's current answer, never a cached one: a retry must reach the store.
    QNetworkRequest request = DocumentApi::printAccess(m_url, d->pages, customerHash).request;
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    permissionReply = m_manager ? m_manager->get(request) : nullptr;
    if (!permissionReply) {
        reportReplyError(nullptr);
        emit documentError();
        return;
    }
    connect(permissionReply.data(), &QNetworkReply::finished, this, &PrintTask::processPermissionReply);
}

void PrintTask::processPermissionReply()
{
    QNetworkReply *reply = permissionReply.data();
    if (!reply || sender() != reply)
        return;
    permissionReply = nullptr;
    reply->deleteLater();

    if (reply->error() != QNetworkReply::NoError) {
        if (isFinalError(reply->error()) || m_retryCount >= MaxRetries) {
            reportReplyError(reply);
            emit documentError();
        } else {
            ++m_retryCount;
            QTimer::singleShot(RetryDelayMs, this, &PrintTask::checkPermission);
        }
        return;
    }

    m_retryCount = 0;
    bool allowed = false;
    QList<int> restricted;
    if (!parseAccessAnswer(reply->readAll(), &allowed, &restricted)) {
        setCriticalStatus(tr("Checking print permissions failed"));
        emit documentError();
    } else if (allowed) {
        emit operationGranted();
    } else {
        setCriticalStatus(tr("You have no permissions for print"));
        if (!restricted.isEmpty())
            emit infoChanged(tr("Restricted pages: %1").arg(pageRangesText(restricted)));
        emit documentError();
    }
}

void PrintTask::performerBegin()
{
    setStatus(tr("Preparing printer..."));
    movePerformerToThread();
    d->performer->begin(QFileInfo(m_url.path()).fileName(), m_url.path());
}

void PrintTask::movePerformerToThread()
{
    printerThread = new PrinterThread;
    connect(printerThread.data(), &QThread::finished, printerThread.data(), &QObject::deleteLater);
    printerThread->start(QThread::InheritPriority);
    d->performer->setParent(nullptr);
    d->performer->moveToPrinterThread(printerThread);
    d->pageSize = d->performer->pageSize();
    connect(this, &PrintTask::printImage, d->performer, &AbstractPrintPerformer::printImage);
    connect(this, &PrintTask::abortPrinting, d->performer, &AbstractPrintPerformer::abort);
    // Pages are fetched only once the printer has begun: a printer that cannot start ends the job
    // without a page request.
    connect(d->performer, &AbstractPrintPerformer::began, this, &PrintTask::startPrinting);
}

void PrintTask::getPage()
{
    if (!d->machine->configuration().contains(d->gettingPageState))
        return; // a retry that comes after the task was aborted
    if (d->atEnd()) {
        emit noMorePages();
        setStatus(tr("All pages were processed"));
        return;
    }
    if (QObject *previous = m_currentReply.data()) {
        previous->disconnect(this);
        previous->deleteLater();
    }
    WebApiProtocolProxy *reply = DocumentApi::send(
        m_manager, DocumentApi::pagePrint(m_url, d->pagesToPrint.at(d->current), d->pageSize.width(),
                                          d->pageSize.height(), d->grayscale, customerHash));
    m_currentReply = reply;
    connect(reply, &WebApiProtocolReply::finished, this, &PrintTask::processPrintPageReply);
}

void PrintTask::processPrintPageReply()
{
    auto *reply = qobject_cast<WebApiProtocolReply *>(m_currentReply.data());
    if (!reply || sender() != reply)
        return;
    if (reply->error() == QNetworkReply::NoError) {
        d->pageBody = reply->reply() ? reply->reply()->readAll() : QByteArray();
        emit pageReady();
        return;
    }
    if (!isFinalError(reply->error()) && m_retryCount < MaxRetries) {
        ++m_retryCount;
        QTimer::singleShot(RetryDelayMs, this, &PrintTask::getPage);
        return;
    }
    reportReplyError(reply->reply());
    reply->disconnect(this);
    reply->deleteLater();
    m_currentReply = nullptr;
    emit pageError();
}

void PrintTask::printPage()
{
    const QByteArray body = d->pageBody;
    d->pageBody.clear();
    const QImage image = QImage::fromData(body);
    if (m_memory)
        m_memory->requestResources(MemoryManager::PageRequestSize);
    emit printImage(body, image);
}

void PrintTask::advance()
{
    setStatus(tr("Printing page: %1").arg(d->pagesToPrint.at(d->current)));
    ++d->current;
    ++d->printedCount;
    emit progress(quint32(d->printedCount));
}

void PrintTask::forwardPerformerError(QString error)
{
    d->printerFailed = true;
    setCriticalStatus(tr("Printer error"));
    emit infoChanged(tr("Error description: %1").arg(error));
}

void PrintTask::performerEnd()
{
    d->reachedDone = true;
    d->performer->end();
}

void PrintTask::finalize()
{
    const bool successful = d->reachedDone && !d->printerFailed;
    if (!printerThread) {
        deleteLater();
        finishTask(successful);
        return;
    }
    AbstractPrintPerformer *performer = d->performer;
    PrinterThread *thread = printerThread.data();
    // The task ends when the performer reports that it is back on the main thread.
    connect(performer, &AbstractPrintPerformer::moved, thread, &QThread::quit);
    connect(performer, &AbstractPrintPerformer::moved, this, [this, performer, successful] {
        performer->disconnect(this);
        printerThread = nullptr;
        deleteLater();
        finishTask(successful);
    });
    QTimer::singleShot(0, performer, &AbstractPrintPerformer::returnToMainThread);
}
