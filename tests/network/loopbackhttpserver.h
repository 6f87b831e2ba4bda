#pragma once

#include <QHash>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <memory>

// A minimal HTTP/1.1 server on 127.0.0.1 for unit tests of single reply classes: each path gets a
// canned answer; unknown paths answer 404. An answer can be held back in part, so that the client
// sees partial progress before the test lets the last byte go with release().
class LoopbackHttpServer : public QTcpServer
{
public:
    struct Answer
    {
        int status = 200;
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        // >= 0: send the body up to here at once, the rest but its last byte 100 ms later (Qt reports
        // progress at most every few milliseconds), and the last byte on release().
        int splitAt = -1;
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

    // Sends the held last bytes and closes those connections.
    void release()
    {
        for (const std::shared_ptr<Held> &held : qAsConst(m_held)) {
            if (!held->socket)
                continue;
            // In order, also when the middle part's timer has not fired yet.
            if (!held->middleSent)
                held->socket->write(held->middle);
            held->middleSent = true;
            held->socket->write(held->last);
            held->socket->disconnectFromHost();
        }
        m_held.clear();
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
        auto held = std::make_shared<Held>();
        held->socket = socket;
        held->middle = answer.body.mid(answer.splitAt, answer.body.size() - answer.splitAt - 1);
        held->last = answer.body.right(1);
        QTimer::singleShot(100, socket, [held] {
            if (held->socket && !held->middleSent) {
                held->socket->write(held->middle);
                held->middleSent = true;
            }
        });
        m_held.append(held);
    }

    struct Held
    {
        QPointer<QTcpSocket> socket;
        QByteArray middle;
        QByteArray last;
        bool middleSent = false;
    };

    QHash<QString, Answer> m_answers;
    QList<std::shared_ptr<Held>> m_held;
};
