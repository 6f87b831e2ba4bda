#pragma once

#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QString>
#include <QUrl>

class QNetworkReply;
class WebApiProtocolProxy;

// Requests of the store's document interface, the resources below a document URL.
//
// Each resource has a pure builder (`DocumentApi::...`) that returns the operation and the request
// with its exact URL, query, headers, priority and routing markers; send() sends one through the
// network manager the caller was given and returns the wrapper the caller owns (the inner reply
// deletes itself after finished()).
namespace DocumentApi {

struct Request
{
    QNetworkAccessManager::Operation operation = QNetworkAccessManager::GetOperation;
    QNetworkRequest request;
};

// Accept header value of the JSON resources.
extern const char *const JsonAccept;

// The document URL with `sub` appended to its path with exactly one "/" in between; query and
// fragment stay.
QUrl joinPath(const QUrl &docUrl, const QString &sub);

Request sessionStatus(const QUrl &docUrl);
Request pageSizes(const QUrl &docUrl);
Request pageDisplay(const QUrl &docUrl, int page, double dpi);
Request thumbnailDisplay(const QUrl &docUrl, int page, double dpi);
Request displayStatistics(const QUrl &docUrl, int page);
Request pageSearch(const QUrl &docUrl, int page, const QString &query);
Request search(const QUrl &docUrl, const QString &query);
Request pagePrint(const QUrl &docUrl, int page, double width, double height, bool mono,
                  const QString &customerHash);
Request pageCopy(const QUrl &docUrl, int page, const QString &customerHash);
Request documentFile(const QUrl &docUrl);
Request orderJson(const QUrl &orderUrl);
Request printAccess(const QUrl &docUrl, const QList<int> &pages, const QString &customerHash);
Request copyAccess(const QUrl &docUrl, const QList<int> &pages, const QString &customerHash);

// Sends a document-interface request through `manager` (the operations used are GET and POST with
// an empty body) and wraps the reply. With no manager the wrapper reports the error "Application
// error : Undefined NAM" (code 99) and finishes, after the caller had a chance to connect.
WebApiProtocolProxy *send(QNetworkAccessManager *manager, const Request &request);

} // namespace DocumentApi

// A sorted page list as runs: "1-3,5,7-8". An empty list gives an empty text.
QString pageRangesText(QList<int> pages);

QUrl pageDisplayUrl(const QUrl &docUrl, int page, double dpi);
