#pragma once

#include <QMap>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslError>
#include <QString>
#include <QVariant>

// The reply object of every document-interface request. It looks like a network reply to its
// callers (same signals) and carries a free-form context map in which callers keep the context of
// a request ("url", "pageNumber", ...) until it finishes. Callers connect to object(), read the
// answer from reply() once finished() has arrived and delete the reply object themselves.
class WebApiProtocolReply : public QObject
{
    Q_OBJECT

public:
    explicit WebApiProtocolReply(QObject *parent = nullptr);
    ~WebApiProtocolReply() override;

    virtual void abort();
    virtual bool isFinished() const;
    virtual bool isRunning() const;
    virtual QSslConfiguration sslConfiguration() const;
    virtual QNetworkReply *reply() const;
    virtual QObject *object();

    QNetworkReply::NetworkError error() const { return m_error; }
    QString errorString() const { return m_errorString; }

    // The caller's context, by name ("url", "pageNumber", ...); a name that was never set reads as
    // an invalid QVariant. Kept apart from QObject's dynamic properties.
    QVariant &context(const QString &name) { return m_context[name]; }
    QVariant context(const QString &name) const { return m_context.value(name); }

signals:
    void metaDataChanged();
    void finished();
    void error(QNetworkReply::NetworkError code);
    void sslErrors(QList<QSslError> errors);
    void readyRead();
    void uploadProgress(qint64 bytesSent, qint64 bytesTotal);
    void downloadProgress(qint64 bytesReceived, qint64 bytesTotal);

public slots:
    void receiveError(QNetworkReply::NetworkError code);

public:
    // Records the error and reports error(code) and finished(), for failures that happen before
    // any network reply exists.
    void failWith(QNetworkReply::NetworkError code, const QString &text);

protected:
    virtual void emitFinished();

    QNetworkReply::NetworkError m_error = QNetworkReply::NoError;
    bool m_finished = true;
    QString m_errorString;
    QMap<QString, QVariant> m_context;
};

// The one concrete document-interface reply: forwards the signals of a real network reply. The
// inner reply deletes itself after finished(); a still-living inner reply is deleted later when the
// proxy goes away.
//
// A failed request reports error() and then finished() exactly once: the inner reply's own
// finished() after an error is not forwarded a second time.
class WebApiProtocolProxy : public WebApiProtocolReply
{
    Q_OBJECT

public:
    WebApiProtocolProxy(QNetworkReply *inner, QObject *parent = nullptr);
    ~WebApiProtocolProxy() override;

    void abort() override;
    bool isFinished() const override;
    bool isRunning() const override;
    QNetworkReply *reply() const override;

private slots:
    void processDownloadProgress(qint64 bytesReceived, qint64 bytesTotal);
    void processFinished();

protected:
    void emitFinished() override;

private:
    QPointer<QNetworkReply> m_reply;
    bool m_finishedEmitted = false;
};
