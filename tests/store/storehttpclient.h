/*
 * Sends one request at a time through a single QNetworkAccessManager that uses the emulator's SSL
 * configuration. Each call blocks until the reply finishes or 20 seconds pass, then copies
 * everything about the reply into a StoreAnswer. Redirects are not followed, so a test sees every
 * 3xx answer and its Location header. Cookies set by the emulator stay in the manager's jar across
 * calls on the same client.
 */
#pragma once

// A small synchronous HTTP(S) client for the store emulator's tests: one real QNetworkAccessManager
// that trusts the emulator's CA and carries a cookie jar.

#include "support/storeemulator.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSignalSpy>
#include <QSslError>

struct StoreAnswer
{
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    int status = 0;
    QByteArray body;
    QList<QNetworkReply::RawHeaderPair> headers;
    QList<QSslError> sslErrors;
    // This is false when the 20-second wait ran out; the other fields then hold whatever the
    // unfinished reply had.
    bool finished = false;

    // Names are compared case-insensitively and the first match wins. An absent header also gives
    // an empty array, so use hasHeader to tell absent from empty.
    QByteArray header(const QByteArray &name) const
    {
        for (const auto &pair : headers) {
            if (pair.first.compare(name, Qt::CaseInsensitive) == 0)
                return pair.second;
        }
        return QByteArray();
    }
    bool hasHeader(const QByteArray &name) const
    {
        for (const auto &pair : headers) {
            if (pair.first.compare(name, Qt::CaseInsensitive) == 0)
                return true;
        }
        return false;
    }
    // A body that is not JSON gives a null document.
    QJsonDocument json() const { return QJsonDocument::fromJson(body); }
};

class StoreHttpClient
{
public:
    // Only the emulator's SSL configuration is kept, so requests trust its CA but the client holds
    // no reference to the store.
    explicit StoreHttpClient(const StoreEmulator &store) : m_ssl(store.sslConfiguration()) {}

    QNetworkCookieJar *cookieJar() { return m_manager.cookieJar(); }

    StoreAnswer get(const QUrl &url) { return send("GET", url, QByteArray()); }
    StoreAnswer post(const QUrl &url, const QByteArray &body = QByteArray(),
                     const QByteArray &contentType = QByteArray())
    {
        return send("POST", url, body, contentType);
    }

    StoreAnswer send(const QByteArray &method, const QUrl &url, const QByteArray &body,
                     const QByteArray &contentType = QByteArray())
    {
        QNetworkRequest request(url);
        request.setSslConfiguration(m_ssl);
        // With the manual redirect policy, a 3xx status and its headers come back as the answer
        // itself.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        if (!contentType.isEmpty())
            request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
        QNetworkReply *reply = m_manager.sendCustomRequest(request, method, body);
        StoreAnswer answer;
        QObject::connect(reply, &QNetworkReply::sslErrors,
                         [&answer](const QList<QSslError> &errors) { answer.sslErrors += errors; });
        QSignalSpy finished(reply, &QNetworkReply::finished);
        // Checking isFinished first covers a reply that finished before the spy was connected,
        // which wait would never see.
        answer.finished = reply->isFinished() || finished.wait(20000);
        answer.error = reply->error();
        answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        answer.body = reply->readAll();
        answer.headers = reply->rawHeaderPairs();
        // The answer holds copies of the reply's data, so deleting the reply here leaves nothing
        // dangling.
        delete reply;
        return answer;
    }

private:
    QNetworkAccessManager m_manager;
    QSslConfiguration m_ssl;
};
