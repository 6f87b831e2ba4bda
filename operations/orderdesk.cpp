/*
 * Carries out the desk's requests. The script slots read and check their argument, then pass URL
 * and pages to the private entry points. Those ask the user through the dialogs, build a task and
 * its panel row, and announce both. Every entry point checks the URL with isAcceptedUrl first, so
 * a refused address never reaches a dialog or the network. A web-engine reply the desk will not
 * use is abandoned: it is scheduled for deletion, replyAbortedByApplication is emitted, and then
 * it is aborted. The static helpers reduce a server's Content-Disposition or a document path to a
 * short, plain file name.
 */
#include "operations/orderdesk.h"

#include "document/service/documentapi.h"
#include "document/service/webapiprotocolreply.h"
#include "network/storeaddress.h"
#include "operations/downloadtask.h"
#include "operations/longtimeoperationitem.h"
#include "operations/ordertask.h"
#include "operations/taskdialogs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTimer>

SubTaskFactory::~SubTaskFactory() = default;

OrderDesk::OrderDesk(QNetworkAccessManager *manager, std::unique_ptr<TaskDialogs> dialogs, QObject *parent)
    : QObject(parent), m_manager(manager), m_dialogs(std::move(dialogs))
{
    // With no dialogs given, the desk falls back to widget dialogs, so m_dialogs is never null
    // afterwards and the other methods call it without a check.
    if (!m_dialogs)
        m_dialogs = std::make_unique<WidgetTaskDialogs>();
}

OrderDesk::~OrderDesk() = default;

QString OrderDesk::javaScriptName()
{
    // The name under which the desk is published to page scripts, which reach the slots through
    // it.
    return QStringLiteral("FolvaneOrderDesk");
}

void OrderDesk::setParentWidget(QWidget *parent)
{
    m_dialogs->setParentWidget(parent);
}

bool OrderDesk::isAcceptedUrl(const QUrl &url)
{
    // The validity and relative checks come first, so isStoreHttpsUrl is reached only for valid
    // absolute URLs.
    return url.isValid() && !url.isRelative() && isStoreHttpsUrl(url);
}

QString OrderDesk::documentInfo(const QUrl &docUrl, const QList<int> &pages)
{
    // The scheme is lowered so that "HTTPS" also counts for the default-port test below.
    const QString scheme = docUrl.scheme().toLower();
    const bool ownPort = (scheme == QLatin1String("https") && docUrl.port() == 443) ||
                         (scheme == QLatin1String("http") && docUrl.port() == 80);
    // User info, query and fragment never appear in the panel text.
    QUrl::FormattingOptions format = QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment;
    if (ownPort)
        format |= QUrl::RemovePort;
    return tr("%1, Pages: %2").arg(docUrl.toString(format), pageRangesText(pages));
}

QString OrderDesk::suggestedFileName(const QByteArray &contentDisposition)
{
    // filename*=UTF-8''name (RFC 5987) wins over filename="name".
    static const QRegularExpression extended(QStringLiteral("filename\\*\\s*=\\s*([^']*)'[^']*'([^;]+)"),
                                             QRegularExpression::CaseInsensitiveOption);
    // In the plain form, group 2 is the text inside the quotes and group 1 the whole value.
    static const QRegularExpression plain(QStringLiteral("filename\\s*=\\s*(\"([^\"]*)\"|[^;]+)"),
                                          QRegularExpression::CaseInsensitiveOption);
    // Latin-1 maps each header byte to one character, so no byte of the raw header is lost before
    // matching.
    const QString header = QString::fromLatin1(contentDisposition);
    QString name;
    QRegularExpressionMatch match = extended.match(header);
    if (match.hasMatch()) {
        // The charset (group 1) is not used. The value is percent-decoded as UTF-8, so
        // name%20%C3%A9.pdf becomes "name é.pdf".
        name = QUrl::fromPercentEncoding(match.captured(2).trimmed().toLatin1());
    } else {
        match = plain.match(header);
        if (match.hasMatch())
            name = match.captured(2).isNull() ? match.captured(1).trimmed() : match.captured(2);
    }
    // Only the last part of any path, and never a name that means a folder or hides itself.
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Backslashes become slashes first so that Windows-style paths are cut too: "..\dir\a.pdf"
    // ends as "a.pdf".
    name = name.section(QLatin1Char('/'), -1);
    // Control characters (C0, DEL and C1) have no place in a file name.
    name.remove(QRegularExpression(QStringLiteral("\\p{Cc}")));
    name = name.trimmed();
    // Dots are stripped after trimming, so " .hidden" becomes "hidden" and "..." becomes empty; an
    // empty result tells the caller that no name is usable.
    while (name.startsWith(QLatin1Char('.')))
        name.remove(0, 1);
    return shortenedFileName(name);
}

QString OrderDesk::shortenedFileName(const QString &name)
{
    // The limit is compared with the size in the local file-name encoding, so a name of multi-byte
    // characters is cut sooner than an ASCII one.
    if (QFile::encodeName(name).size() <= MaxFileNameBytes)
        return name;
    // Keep a short suffix ("pdf"), so the shortened name is still opened by the same program.
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    // A suffix counts only if the dot is not the first character and the suffix, dot included, has
    // at most 16 characters. "archive.tar.gz" keeps ".gz"; a name ending in a 40-character
    // "extension" loses it.
    const QString suffix = dot > 0 && name.size() - dot <= 16 ? name.mid(dot) : QString();
    const int budget = MaxFileNameBytes - QFile::encodeName(suffix).size();
    QString base;
    // The base grows by whole UCS-4 code points, so a surrogate pair is never split and the
    // encoded base never exceeds the budget.
    const QVector<uint> characters = name.left(name.size() - suffix.size()).toUcs4();
    for (uint character : characters) {
        const QString next = base + QString::fromUcs4(&character, 1);
        if (QFile::encodeName(next).size() > budget)
            break;
        base = next;
    }
    // Trimming removes a space left at the cut before the suffix is appended again.
    return base.trimmed() + suffix;
}

QString OrderDesk::pdfFileName(const QString &chosen)
{
    // An empty choice (a cancelled dialog) stays empty. A name that already has any suffix is kept
    // as typed, so "notes.txt" does not become "notes.txt.pdf".
    if (chosen.isEmpty() || !QFileInfo(chosen).suffix().isEmpty())
        return chosen;
    return chosen + QLatin1String(".pdf");
}

bool OrderDesk::readScriptArgument(const QVariant &argument, bool withPages, QUrl *url, QList<int> *pages)
{
    // Only a script object arrives as a QVariantMap; arrays, strings and numbers are ignored.
    if (argument.userType() != QMetaType::QVariantMap)
        return false;
    const QVariantMap map = argument.toMap();
    if (!map.contains(QStringLiteral("url")))
        return false;
    *url = map.value(QStringLiteral("url")).toUrl();
    // On false, *url may already hold the rejected value, so callers use it only after a true
    // result.
    if (!url->isValid() || url->isRelative() || !isAcceptedUrl(*url))
        return false;
    // For download, pages is never touched, which is why download can pass nullptr.
    if (!withPages)
        return true;
    if (!map.contains(QStringLiteral("pages")))
        return false;
    const QVariantList list = map.value(QStringLiteral("pages")).toList();
    // A value that is not a number converts to 0 and is still appended, so the list is non-empty
    // whenever the script sent any entry.
    for (const QVariant &page : list)
        pages->append(int(page.toUInt()));
    // An empty list leaves nothing to print or copy, so the argument is ignored.
    return !pages->isEmpty();
}

void OrderDesk::print(QVariant jsonObject)
{
    QUrl url;
    QList<int> pages;
    // A rejected argument is dropped silently; the script gets no answer either way.
    if (readScriptArgument(jsonObject, true, &url, &pages))
        printPrivate(url, pages);
}

void OrderDesk::copy(QVariant jsonObject)
{
    QUrl url;
    QList<int> pages;
    if (readScriptArgument(jsonObject, true, &url, &pages))
        copyPrivate(url, pages);
}

void OrderDesk::download(QVariant jsonObject)
{
    QUrl url;
    if (readScriptArgument(jsonObject, false, &url, nullptr))
        downloadPrivate(url);
}

void OrderDesk::abandonReply(QNetworkReply *reply)
{
    if (!reply)
        return;
    // An unfinished reply is deleted only after it emits finished, which abort() below causes. A
    // finished reply is scheduled at once. Either way deletion is deferred, so the reply is still
    // alive for the signal and the abort.
    if (!reply->isFinished())
        connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    else
        reply->deleteLater();
    // Listeners hear of the reply before abort(), so they can tell this end apart from a network
    // error.
    emit replyAbortedByApplication(reply);
    reply->abort();
}

void OrderDesk::announce(CommonTask *task, LongTimeOperationItem *item)
{
    connectTaskToItem(task, item);
    // The task deletes itself when it finishes, so the desk keeps no pointer to it.
    connect(task, &CommonTask::finished, task, &QObject::deleteLater);
    emit operationItemReady(item);
}

void OrderDesk::announceRefusal(OperationType type, const QString &documentInfo, const QString &status,
                                const QString &info)
{
    // A panel row for a request that never became a task; it shows as failed on a scale of one
    // step.
    auto *item = new LongTimeOperationItem(type, documentInfo);
    item->setProgressMaxValue(1);
    item->setCriticalTaskStatus(status);
    item->setTaskInfo(info);
    item->setTaskState(CommonTask::State::Failed);
    emit operationItemReady(item);
    // Ended at once: the row can be cleared like any finished operation.
    item->finishOperation();
}

void OrderDesk::downloadPrivate(QUrl docUrl, QNetworkReply *reply)
{
    if (!isAcceptedUrl(docUrl)) {
        // A page script's argument is ignored quietly; a download the user started by a click is
        // answered, so it does not just vanish.
        if (reply) {
            // The refused URL is shown without user info, query and fragment, but unlike
            // documentInfo it keeps any port.
            announceRefusal(DownloadOperation,
                            docUrl.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment),
                            tr("Download refused"),
                            tr("Documents are downloaded only from the store's secure site %1")
                                .arg(storeBaseUrl().toString()));
        }
        // Reached also when no reply was given; abandonReply returns at once for null.
        abandonReply(reply);
        return;
    }
    // The suggestion is "./" alone when the server offers no usable name, otherwise something like
    // "./report.pdf".
    QString suggestion = QStringLiteral("./");
    if (reply) {
        const QString name = suggestedFileName(reply->rawHeader("Content-Disposition"));
        if (!name.isEmpty())
            suggestion += name;
    }
    const QString fileName = m_dialogs->saveFileName(tr("Enter filename to save"), suggestion,
                                                     tr("Pdf files (*.pdf);;All Files (*.*)"));
    // Cancelling the dialog ends the engine's reply as well, so it does not keep running unused.
    if (fileName.isEmpty()) {
        abandonReply(reply);
        return;
    }
    // The engine's reply is wrapped for the task and gets the same parent as the reply. A download
    // started by a script has no reply, so the task gets nullptr.
    WebApiProtocolProxy *wrapper = reply ? new WebApiProtocolProxy(reply, reply->parent()) : nullptr;
    auto *task = new DownloadTask(docUrl, fileName, wrapper, m_manager, this);
    // Aborts the task makes on the engine's reply are passed on, so the engine shows no error page
    // for them.
    connect(task, &DownloadTask::replyAbortedByApplication, this, &OrderDesk::replyAbortedByApplication);
    // The row shows only the path of the URL.
    auto *item = new LongTimeOperationItem(DownloadOperation, docUrl.path());
    item->setProgressMaxValue(quint32(DownloadTask::progressMaxValue()));
    item->setProgressCurrentValue(0);
    item->setTaskStatus(tr("Downloading ... "));
    item->setTaskInfo(tr("Saving to: %1").arg(QDir::toNativeSeparators(fileName)));
    announce(task, item);
}

void OrderDesk::executeOrder(QString orderNumber, QByteArray OrderUrl)
{
    // The bytes are read as an already encoded URL; an order URL that is not accepted is dropped
    // without a row.
    const QUrl url = QUrl::fromEncoded(OrderUrl);
    if (!isAcceptedUrl(url))
        return;
    // The desk is passed twice, as the task's SubTaskFactory and as its parent. The task only
    // borrows the dialogs, which the desk owns.
    auto *task = new OrderTask(orderNumber, url, m_manager, m_dialogs.get(), this, this);
    connect(task, &OrderTask::addSubItems, this, &OrderDesk::operationSubItemsReady);
    auto *item = new LongTimeOperationItem(OrderOperation, orderNumber);
    // One step until the order is read; the task then sets the maximum to the number of sub-rows.
    item->setProgressMaxValue(1);
    item->setProgressCurrentValue(0);
    task->setRootItem(item);
    announce(task, item);
    // start() only schedules the first request, so the row is announced before any network work.
    task->start();
}
