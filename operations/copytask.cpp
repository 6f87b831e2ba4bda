#include "operations/copytask.h"

#include "document/service/documentapi.h"
#include "document/service/documentapianswers.h"
#include "document/service/pdfengine.h"
#include "document/service/webapiprotocolreply.h"

#include <QDebug>
#include <QFinalState>
#include <QFutureWatcher>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalTransition>
#include <QState>
#include <QStateMachine>
#include <QTimer>
#include <QtConcurrent>

#include <exception>
#include <memory>

namespace {

bool isFinalError(QNetworkReply::NetworkError error)
{
    return error == QNetworkReply::ContentAccessDenied ||
           error == QNetworkReply::ContentOperationNotPermittedError ||
           error == QNetworkReply::OperationCanceledError;
}

// The output of one copy. Its steps run on pool threads, one after the other (the task starts a step
// only when the previous one has finished), so it is never used by two threads at once.
struct CopyOutput
{
    std::unique_ptr<PdfEngine::Splicer> splicer = PdfEngine::createSplicer();
    bool created = false;
};

CopyTask::SaveResult appendPage(CopyOutput *output, QByteArray pdf, QString fileName)
{
    CopyTask::SaveResult result;
    try {
        PdfEngine::Splicer &splicer = *output->splicer;
        const int source = splicer.openSource(pdf);
        if (source < 0) {
            result.error = splicer.errorString();
            return result;
        }
        if (!output->created) {
            output->created = splicer.createOutput(fileName, splicer.sourceVersion(source));
            if (!output->created) {
                result.error = splicer.errorString();
                splicer.closeSource(source);
                return result;
            }
        }
        result.ok = splicer.appendPage(source, 1);
        if (!result.ok)
            result.error = splicer.errorString();
        splicer.closeSource(source);
    } catch (const std::exception &e) {
        result.ok = false;
        result.error = QString::fromLocal8Bit(e.what());
    }
    return result;
}

// Writes the output file and puts it in place; nothing is written when no page was appended.
CopyTask::SaveResult closeOutputFile(CopyOutput *output)
{
    CopyTask::SaveResult result;
    if (!output->created) {
        result.ok = true;
        return result;
    }
    output->created = false;
    result.ok = output->splicer->closeOutput();
    if (!result.ok)
        result.error = output->splicer->errorString();
    return result;
}

} // namespace

class CopyTaskPrivate
{
public:
    CopyTaskPrivate(const QList<int> &pages, const QString &fileName)
        : pages(pages), pagesToCopy(pages), fileName(fileName)
    {
    }
    ~CopyTaskPrivate() { delete machine; }

    bool atEnd() const { return current >= pagesToCopy.size(); }
    int currentPage() const
    {
        return atEnd() ? (pagesToCopy.isEmpty() ? 0 : pagesToCopy.last()) : pagesToCopy.at(current);
    }

    // Shared with the pool step that runs; the step keeps it alive.
    std::shared_ptr<CopyOutput> output = std::make_shared<CopyOutput>();
    QList<int> pages;
    int savedCount = 0;
    QList<int> pagesToCopy;
    int current = 0; // index into pagesToCopy of the next page
    QString fileName;
    QByteArray pageBody; // the one-page PDF being appended

    QStateMachine *machine = nullptr;
    QState *rootState = nullptr;
    QState *idleState = nullptr;
    QState *checkingState = nullptr;
    QState *queryingState = nullptr;
    QState *savingState = nullptr;
    QState *closingState = nullptr;
    QFinalState *abortedState = nullptr;
    QFinalState *deniedState = nullptr;
    QFinalState *pageFailedState = nullptr;
    QFinalState *saveFailedState = nullptr;
    QFinalState *doneState = nullptr;

    QAbstractState *endState = nullptr; // the final state the machine ended in
    bool closing = false;               // the step on the pool closes the output
    bool ended = false;                 // the machine has finished
};

CopyTask::CopyTask(const QUrl &docUrl, const QList<int> &pages, const QString &fileName,
                   const QString &customerHash, QNetworkAccessManager *manager, QObject *parent)
    : CommonTask(docUrl, parent), d(new CopyTaskPrivate(pages, fileName)),
      saveWatcher(new QFutureWatcher<SaveResult>(this)), customerHash(customerHash), m_manager(manager)
{
    d->machine = new QStateMachine(this);
    d->machine->setGlobalRestorePolicy(QState::DontRestoreProperties);
    d->rootState = new QState(d->machine);
    d->idleState = new QState(d->rootState);
    d->checkingState = new QState(d->rootState);
    d->queryingState = new QState(d->rootState);
    d->savingState = new QState(d->rootState);
    d->closingState = new QState(d->rootState);
    d->abortedState = new QFinalState(d->machine);
    d->deniedState = new QFinalState(d->machine);
    d->pageFailedState = new QFinalState(d->machine);
    d->saveFailedState = new QFinalState(d->machine);
    d->doneState = new QFinalState(d->machine);
    d->rootState->setInitialState(d->idleState);
    d->machine->setInitialState(d->rootState);

    connect(d->checkingState, &QState::entered, this, &CopyTask::checkPermission);
    connect(d->queryingState, &QState::entered, this, &CopyTask::queryPage);
    connect(d->savingState, &QState::entered, this, &CopyTask::savePage);
    connect(d->closingState, &QState::entered, this, &CopyTask::closeOutput);

    d->rootState->addTransition(this, &CopyTask::aborted, d->abortedState);
    d->idleState->addTransition(this, &CopyTask::started, d->checkingState);
    d->checkingState->addTransition(this, &CopyTask::operationGranted, d->queryingState);
    d->checkingState->addTransition(this, &CopyTask::documentError, d->deniedState);
    d->queryingState->addTransition(this, &CopyTask::queryPageReady, d->savingState);
    d->queryingState->addTransition(this, &CopyTask::queryPageError, d->pageFailedState);
    // Success waits until the file is written and in place.
    d->queryingState->addTransition(this, &CopyTask::noMorePages, d->closingState);
    QSignalTransition *saved =
        d->savingState->addTransition(this, &CopyTask::savePageReady, d->queryingState);
    connect(saved, &QSignalTransition::triggered, this, &CopyTask::advance);
    d->savingState->addTransition(this, &CopyTask::savePageError, d->saveFailedState);
    d->closingState->addTransition(this, &CopyTask::outputClosed, d->doneState);
    d->closingState->addTransition(this, &CopyTask::outputCloseError, d->saveFailedState);

    for (QFinalState *state :
         {d->abortedState, d->deniedState, d->pageFailedState, d->saveFailedState, d->doneState})
        connect(state, &QState::entered, this, [this, state] { d->endState = state; });
    connect(saveWatcher, &QFutureWatcherBase::finished, this, &CopyTask::saveFinished);
    connect(d->machine, &QStateMachine::finished, this, &CopyTask::finalize);
    d->machine->start();
}

CopyTask::~CopyTask()
{
    // A step still running on the pool uses the output: it ends before the output is closed.
    saveWatcher->disconnect(this);
    saveWatcher->waitForFinished();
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
    // Gone before its end (the application quits): keep what was copied, as an abort does.
    if (!d->ended)
        closeOutputFile(d->output.get());
    delete d;
}

QString CopyTask::fileName() const
{
    return d->fileName;
}

void CopyTask::start()
{
    if (d->machine->isRunning())
        emit started();
    else
        d->rootState->setInitialState(d->checkingState);
}

void CopyTask::abort()
{
    if (QObject *asker = sender())
        disconnect(this, nullptr, asker, nullptr);
    if (d->machine->isRunning())
        emit aborted();
    else
        d->rootState->setInitialState(d->abortedState);
}

void CopyTask::checkPermission()
{
    if (!d->machine->configuration().contains(d->checkingState))
        return; // a retry that comes after the task was aborted
    setStatus(tr("Checking permissions ..."));
    // Always the store's current answer, never a cached one: a retry must reach the store.
    QNetworkRequest request = DocumentApi::copyAccess(m_url, d->pages, customerHash).request;
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    permissionReply = m_manager ? m_manager->get(request) : nullptr;
    if (!permissionReply) {
        reportReplyError(nullptr);
        emit documentError();
        return;
    }
    connect(permissionReply.data(), &QNetworkReply::finished, this, &CopyTask::processPermissionReply);
}

void CopyTask::processPermissionReply()
{
    QNetworkReply *reply = permissionReply.data();
    if (!reply || sender() != reply)
        return;
    permissionReply = nullptr;
    reply->deleteLater();

    if (reply->error() != QNetworkReply::NoError) {
        if (!isFinalError(reply->error()) && m_retryCount < MaxRetries) {
            ++m_retryCount;
            QTimer::singleShot(RetryDelayMs, this, &CopyTask::checkPermission);
        } else {
            reportReplyError(reply);
            emit documentError();
        }
        return;
    }

    m_retryCount = 0;
    bool allowed = false;
    QList<int> restricted;
    if (!parseAccessAnswer(reply->readAll(), &allowed, &restricted)) {
        setCriticalStatus(tr("Checking copy permissions failed"));
        emit documentError();
    } else if (allowed) {
        emit operationGranted();
    } else {
        setCriticalStatus(tr("You have no permissions for copy"));
        if (!restricted.isEmpty())
            emit infoChanged(tr("Restricted pages: %1").arg(pageRangesText(restricted)));
        emit documentError();
    }
}

void CopyTask::queryPage()
{
    if (!d->machine->configuration().contains(d->queryingState))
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
        m_manager, DocumentApi::pageCopy(m_url, d->pagesToCopy.at(d->current), customerHash));
    m_currentReply = reply;
    connect(reply, &WebApiProtocolReply::finished, this, &CopyTask::processCopyPageReply);
}

void CopyTask::processCopyPageReply()
{
    auto *reply = qobject_cast<WebApiProtocolReply *>(m_currentReply.data());
    if (!reply || sender() != reply)
        return;
    if (reply->error() == QNetworkReply::NoError) {
        d->pageBody = reply->reply() ? reply->reply()->readAll() : QByteArray();
        emit queryPageReady();
        return;
    }
    if (!isFinalError(reply->error()) && m_retryCount < MaxRetries) {
        ++m_retryCount;
        QTimer::singleShot(RetryDelayMs, this, &CopyTask::queryPage);
        return;
    }
    reportReplyError(reply->reply());
    emit queryPageError();
}

void CopyTask::savePage()
{
    if (!m_currentReply) {
        emit savePageError();
        return;
    }
    const QByteArray body = d->pageBody;
    d->pageBody.clear();
    d->closing = false;
    // The step keeps its own reference to the output, so it can end even after the task is gone.
    std::shared_ptr<CopyOutput> output = d->output;
    const QString fileName = d->fileName;
    saveWatcher->setFuture(QtConcurrent::run(QThreadPool::globalInstance(), [output, body, fileName] {
        return appendPage(output.get(), body, fileName);
    }));
}

void CopyTask::closeOutput()
{
    d->closing = true;
    std::shared_ptr<CopyOutput> output = d->output;
    saveWatcher->setFuture(
        QtConcurrent::run(QThreadPool::globalInstance(), [output] { return closeOutputFile(output.get()); }));
}

void CopyTask::saveFinished()
{
    const SaveResult result = saveWatcher->future().result();
    if (d->ended) {
        // The machine ended while this step ran.
        if (d->closing) {
            if (!result.ok)
                reportSaveError(result.error);
            endTask(false);
        } else {
            finishOutput();
        }
        return;
    }
    if (d->closing) {
        if (result.ok) {
            emit outputClosed();
        } else {
            reportSaveError(result.error);
            emit outputCloseError();
        }
        return;
    }
    if (result.ok) {
        emit savePageReady();
    } else {
        reportSaveError(result.error);
        emit savePageError();
    }
}

void CopyTask::reportSaveError(const QString &reason)
{
    qWarning() << "Copy into" << d->fileName << "failed:" << reason;
    setCriticalStatus(tr("Error saving page: %1").arg(d->currentPage()));
    emit infoChanged(tr("Error description: %1").arg(reason));
}

void CopyTask::advance()
{
    setStatus(tr("Copying page: %1").arg(d->pagesToCopy.at(d->current)));
    ++d->current;
    ++d->savedCount;
    emit progress(quint32(d->savedCount));
}

void CopyTask::finalize()
{
    d->ended = true;
    if (saveWatcher->isRunning())
        return; // saveFinished() goes on once the running step is done
    finishOutput();
}

void CopyTask::finishOutput()
{
    if (d->endState == d->doneState) {
        endTask(true);
    } else if (d->endState == d->abortedState && d->output->created) {
        // An aborted copy keeps the pages appended so far.
        closeOutput();
    } else {
        // A failed copy leaves no file: an earlier file of that name stays as it was.
        d->output = std::make_shared<CopyOutput>();
        endTask(false);
    }
}

void CopyTask::endTask(bool successful)
{
    deleteLater();
    finishTask(successful);
}
