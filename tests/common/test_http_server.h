#pragma once
// A small HTTP server on 127.0.0.1 for tests that download: each path has
// its status and body; it records the requests it got. It answers in the
// thread it lives in, so a client that waits in an event loop is served.
#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>
#include <map>

namespace testsupport {

class TestHttpServer : public QObject
{
public:
    struct Answer {
        int status = 200;
        QByteArray body;
        qint64 announcedLength = -1; // a longer Content-Length makes a cut-off body
        QByteArray raw;              // when set, sent as the whole answer instead
    };

    TestHttpServer()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = m_server.nextPendingConnection())
                serve(s);
        });
    }

    void set(const QByteArray &path, Answer answer) { m_answers[path] = std::move(answer); }
    QString url(const QString &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
    }

    QList<QByteArray> paths;        // request paths in order
    QList<QByteArray> requestHeads; // the whole head of each request

private:
    void serve(QTcpSocket *s)
    {
        s->setParent(this);
        auto *buffer = new QByteArray;
        QObject::connect(s, &QTcpSocket::disconnected, s, [s, buffer] {
            delete buffer;
            s->deleteLater();
        });
        QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, buffer] {
            buffer->append(s->readAll());
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QByteArray head = buffer->left(end);
            buffer->clear();
            const QList<QByteArray> first = head.split('\n').value(0).trimmed().split(' ');
            const QByteArray path = first.value(1);
            paths << path;
            requestHeads << head;
            Answer a;
            auto it = m_answers.find(path);
            if (it != m_answers.end())
                a = it->second;
            else
                a = {404, "not found"};
            const qint64 length = a.announcedLength >= 0 ? a.announcedLength : a.body.size();
            QByteArray reply = "HTTP/1.1 " + QByteArray::number(a.status) + " X\r\nContent-Length: "
                               + QByteArray::number(length) + "\r\nConnection: close\r\n\r\n" + a.body;
            s->write(a.raw.isEmpty() ? reply : a.raw);
            s->disconnectFromHost();
        });
    }

    QTcpServer m_server;
    std::map<QByteArray, Answer> m_answers;
};

} // namespace testsupport
