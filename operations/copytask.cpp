#include "operations/copytask.h"

#include "document/service/pdfengine.h"

#include <QDebug>
#include <QFutureWatcher>
#include <QtConcurrent>

#include <exception>

// The output of one copy. Its steps run on pool threads, one after the other (the task starts a step
// only when the previous one has finished), so it is never used by two threads at once.
struct CopyOutput
{
    std::unique_ptr<PdfEngine::Splicer> splicer = PdfEngine::createSplicer();
    bool created = false;
    int pages = 0; // pages appended so far
};

namespace {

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
        if (result.ok)
            ++output->pages;
        else
            result.error = splicer.errorString();
        splicer.closeSource(source);
    } catch (const std::exception &e) {
        result.ok = false;
        result.error = QString::fromLocal8Bit(e.what());
    }
    return result;
}

// Writes the output file and puts it in place; nothing is written when no page was appended (an
// output begun for a page that could not be appended is dropped).
CopyTask::SaveResult closeOutputFile(CopyOutput *output)
{
    CopyTask::SaveResult result;
    result.closedOutput = true;
    const bool write = output->created && output->pages > 0;
    output->created = false;
    if (!write) {
        output->splicer = PdfEngine::createSplicer();
        result.ok = true;
        return result;
    }
    result.ok = output->splicer->closeOutput();
    if (result.ok)
        result.pagesWritten = output->pages;
    else
        result.error = output->splicer->errorString();
    return result;
}

} // namespace

CopyTask::CopyTask(const QUrl &docUrl, const QList<int> &pages, const QString &fileName,
                   const QString &customerHash, QNetworkAccessManager *manager, QObject *parent)
    : PagesTask(docUrl, pages, customerHash, manager, parent), m_fileName(fileName),
      m_output(std::make_shared<CopyOutput>()), m_saveWatcher(new QFutureWatcher<SaveResult>(this))
{
    connect(m_saveWatcher, &QFutureWatcherBase::finished, this, &CopyTask::saveFinished);
}

CopyTask::~CopyTask()
{
    // A step still running on the pool uses the output: it ends before the output is closed.
    m_saveWatcher->disconnect(this);
    m_saveWatcher->waitForFinished();
    // Gone before its end (the application quits): keep what was copied, as an abort does.
    if (!isEnded())
        closeOutputFile(m_output.get());
}

QString CopyTask::text(Text which) const
{
    switch (which) {
    case Text::CheckingPermissions:
        return tr("Checking permissions ...");
    case Text::CheckFailed:
        return tr("Checking copy permissions failed");
    case Text::NoPermissions:
        return tr("You have no permissions for copy");
    case Text::RestrictedPages:
        return tr("Restricted pages: %1");
    case Text::PageHandled:
        return tr("Copying page: %1");
    case Text::AllPagesHandled:
        return tr("All pages were processed");
    }
    return QString();
}

DocumentApi::Request CopyTask::permissionRequest() const
{
    return DocumentApi::copyAccess(m_url, pages(), m_customerHash);
}

DocumentApi::Request CopyTask::pageRequest(int page) const
{
    return DocumentApi::pageCopy(m_url, page, m_customerHash);
}

void CopyTask::permissionGranted()
{
    fetchNextPage();
}

void CopyTask::handlePage(const QByteArray &body)
{
    // The step keeps its own reference to the output, so it can end even after the task is gone.
    std::shared_ptr<CopyOutput> output = m_output;
    const QString fileName = m_fileName;
    m_saveWatcher->setFuture(QtConcurrent::run(QThreadPool::globalInstance(), [output, body, fileName] {
        return appendPage(output.get(), body, fileName);
    }));
}

void CopyTask::allPagesHandled()
{
    closeOutput(State::Succeeded);
}

void CopyTask::stop(State end)
{
    if (m_saveWatcher->isRunning()) {
        // saveFinished() goes on once the running append is done.
        m_outcome = end;
        setState(State::Finishing);
        return;
    }
    settleOutput(end);
}

void CopyTask::closeOutput(State end)
{
    m_outcome = end;
    setState(State::Finishing);
    std::shared_ptr<CopyOutput> output = m_output;
    m_saveWatcher->setFuture(
        QtConcurrent::run(QThreadPool::globalInstance(), [output] { return closeOutputFile(output.get()); }));
}

void CopyTask::settleOutput(State end)
{
    if (m_output->created && m_output->pages > 0) {
        // An aborted or failed copy keeps the pages appended so far, as a complete file.
        closeOutput(end);
        return;
    }
    // Nothing was copied: no file, and an earlier file of that name stays as it was.
    m_output = std::make_shared<CopyOutput>();
    finish(end);
}

void CopyTask::saveFinished()
{
    const SaveResult result = m_saveWatcher->future().result();
    if (result.closedOutput) {
        if (!result.ok) {
            reportSaveError(result.error);
        } else if (m_outcome == State::Succeeded) {
            setStatus(text(Text::AllPagesHandled));
        } else if (m_outcome != State::Succeeded && result.pagesWritten > 0) {
            // Say what the file holds, after whatever said why the copy stopped.
            const QString kept = tr("%1 of %n pages were saved to the file", nullptr, int(pages().size()))
                                     .arg(result.pagesWritten);
            emit infoChanged(infoText().isEmpty() ? kept : infoText() + QStringLiteral(". ") + kept);
        }
        finish(result.ok || m_outcome != State::Succeeded ? m_outcome : State::Failed);
        return;
    }
    if (state() == State::Finishing) {
        // The task was stopped while the append ran.
        settleOutput(m_outcome);
        return;
    }
    if (result.ok) {
        pageHandled();
    } else {
        reportSaveError(result.error);
        endWith(State::Failed);
    }
}

void CopyTask::reportSaveError(const QString &reason)
{
    qWarning() << "Copy into" << m_fileName << "failed:" << reason;
    setCriticalStatus(tr("Error saving page: %1").arg(currentPage()));
    emit infoChanged(tr("Error description: %1").arg(reason));
}

void CopyTask::finish(State end)
{
    deleteLater();
    setState(end);
}
