#pragma once

#include <QHash>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

// A minimal HTTP/1.1 server on 127.0.0.1 for unit tests of single reply classes: each path gets a
// canned answer; unknown paths answer 404. An answer can be sent in pieces a moment apart, so that
// the client sees partial progress (Qt reports progress at most every few milliseconds).
class LoopbackHttpServer : public QTcpServer
{
public:
    struct Answer
    {
        int status = 200;
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        int splitAt = -1; // >= 0: send the body up to here first, the rest in two halves 100 ms apart
    };

    LoopbackHttpServer()
    {
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection())
                serve(socket);
        });
    }

    QUrl url(const QString &path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(serverPort()).arg(path));
    }

    void setAnswer(const QString &path, const Answer &answer) { m_answers.insert(path, answer); }
    void setRedirect(const QString &path, const QByteArray &location)
    {
        setAnswer(path, {302, {{"Location", location}}, "moved", -1});
    }

    // Request heads as received (request line and headers), in arrival order.
    QList<QByteArray> requests;

private:
    void serve(QTcpSocket *socket)
    {
        auto *received = new QByteArray;
        connect(socket, &QTcpSocket::disconnected, socket, [socket, received] {
            delete received;
            socket->deleteLater();
        });
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, received] {
            received->append(socket->readAll());
            const int end = received->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QByteArray head = received->left(end);
            received->clear();
            requests.append(head);
            const QByteArray target = head.split(' ').value(1);
            answer(socket,
                   m_answers.value(QUrl(QString::fromLatin1(target)).path(), Answer{404, {}, "not found"}));
        });
    }

    void answer(QTcpSocket *socket, const Answer &answer)
    {
        QByteArray head = "HTTP/1.1 " + QByteArray::number(answer.status) + " Status\r\n";
        head += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
        for (const auto &header : answer.headers)
            head += header.first + ": " + header.second + "\r\n";
        head += "Connection: close\r\n\r\n";
        if (answer.splitAt < 0) {
            socket->write(head + answer.body);
            socket->disconnectFromHost();
            return;
        }
        socket->write(head + answer.body.left(answer.splitAt));
        socket->flush();
        QPointer<QTcpSocket> guard(socket);
        const QByteArray rest = answer.body.mid(answer.splitAt);
        const int half = rest.size() / 2;
        QTimer::singleShot(100, socket, [guard, rest, half] {
            if (guard)
                guard->write(rest.left(half));
        });
        QTimer::singleShot(200, socket, [guard, rest, half] {
            if (guard) {
                guard->write(rest.mid(half));
                guard->disconnectFromHost();
            }
        });
    }

    QHash<QString, Answer> m_answers;
};
