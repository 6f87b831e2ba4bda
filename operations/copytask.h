#pragma once

#include "operations/pagestask.h"

#include <QList>
#include <QString>

#include <memory>

class QNetworkAccessManager;
struct CopyOutput;
template <typename T> class QFutureWatcher;

// Copies pages of a document into a new PDF file. After the store allowed it (PagesTask), each page
// arrives as a one-page PDF and is appended to the output by the PDF engine's splicer on the global
// thread pool, one append at a time (Processing). The file is written to a temporary name and put
// in place when the copy ends (Finishing): a complete copy, or an aborted or failed one with the
// pages appended so far, whose information then says how many pages the file holds. A copy that
// stops before any page was appended, or whose file cannot be written, leaves an earlier file of
// that name as it was; "Error saving page: %1" reports an output that could not be made, appended
// to or written (a full disk), and such a copy never counts as successful.
//
// The task ends (finished(), then it deletes itself) only once the file is complete and in place.
class CopyTask : public PagesTask
{
    Q_OBJECT

public:
    // manager: the client's network manager, through which the task sends its requests.
    CopyTask(const QUrl &docUrl, const QList<int> &pages, const QString &fileName,
             const QString &customerHash, QNetworkAccessManager *manager, QObject *parent = nullptr);
    ~CopyTask() override;

    OperationType operationType() const override { return CopyOperation; }
    QString fileName() const { return m_fileName; }

    // What one step on the pool thread achieved.
    struct SaveResult
    {
        bool ok = false;
        QString error;
        // The step wrote the output and put it in place (the last step of a copy).
        bool closedOutput = false;
        // Pages in the file the step put in place.
        int pagesWritten = 0;
    };

protected:
    QString text(Text which) const override;
    DocumentApi::Request permissionRequest() const override;
    DocumentApi::Request pageRequest(int page) const override;
    void permissionGranted() override;
    void handlePage(const QByteArray &body) override;
    void allPagesHandled() override;
    void stop(State end) override;

private:
    void saveFinished();
    void closeOutput(State end);
    void settleOutput(State end);
    void finish(State end);
    void reportSaveError(const QString &reason);

    const QString m_fileName;
    // Shared with the pool step that runs; the step keeps it alive.
    std::shared_ptr<CopyOutput> m_output;
    QFutureWatcher<SaveResult> *m_saveWatcher;
    // While Finishing: the end the task reaches once the pool step is done.
    State m_outcome = State::Succeeded;
};
