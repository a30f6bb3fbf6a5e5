#pragma once
// A small HTTP server on 127.0.0.1 (a free port) for the tests of the web checks: it serves a
// route table, records every request line and closes every connection when it goes.

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <utility>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

/// A socket listening on 127.0.0.1 (a free port), opened before any application object
/// exists, so the port can go into the settings an application reads at start-up; a
/// LoopbackServer made later serves it.
class ReservedPort {
public:
    ReservedPort()
    {
        descriptor_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (descriptor_ < 0 || ::bind(descriptor_, reinterpret_cast<sockaddr*>(&address), length) != 0
            || ::listen(descriptor_, 16) != 0
            || ::getsockname(descriptor_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port_ = ntohs(address.sin_port);
    }
    ~ReservedPort()
    {
        if (descriptor_ >= 0)
            ::close(descriptor_);
    }
    ReservedPort(const ReservedPort&) = delete;
    ReservedPort& operator=(const ReservedPort&) = delete;

    quint16 port() const { return port_; }
    QString address() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }
    /// Hands the socket over (the server closes it).
    int take() { return std::exchange(descriptor_, -1); }

private:
    int descriptor_ = -1;
    quint16 port_ = 0;
};

struct Route {
    int status = 200;
    QByteArray body;
    int delayMs = 0;
    bool stall = false; // accept and never answer
};

class LoopbackServer : public QObject {
public:
    LoopbackServer()
    {
        server_.listen(QHostAddress(QHostAddress::LocalHost), 0);
        connect(&server_, &QTcpServer::newConnection, this, &LoopbackServer::accept);
    }
    /// Serves a port reserved before the application started.
    explicit LoopbackServer(ReservedPort& reserved)
    {
        server_.setSocketDescriptor(reserved.take());
        connect(&server_, &QTcpServer::newConnection, this, &LoopbackServer::accept);
    }
    ~LoopbackServer() override { server_.close(); }

    quint16 port() const { return server_.serverPort(); }
    QString address() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }
    void route(const QString& path, const Route& r) { routes_.insert(path, r); }
    /// The request lines seen, "GET /path".
    const QStringList& requests() const { return requests_; }

private:
    void accept()
    {
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
        }
    }

    void read(QTcpSocket* socket)
    {
        QByteArray& buffer = pending_[socket];
        buffer += socket->readAll();
        if (!buffer.contains("\r\n\r\n"))
            return;
        const QList<QByteArray> words = buffer.left(buffer.indexOf("\r\n")).split(' ');
        pending_.remove(socket);
        const QString path = words.value(1);
        requests_.append(QStringLiteral("GET ") + path);
        const Route r = routes_.value(path, Route{404, "<html>none</html>"});
        if (r.stall)
            return;
        QTimer::singleShot(r.delayMs, socket, [socket, r] {
            QByteArray reply = "HTTP/1.1 " + QByteArray::number(r.status) + " Reason\r\n";
            if (r.status / 100 == 3)
                reply += "Location: /elsewhere.htm\r\n";
            reply += "Content-Length: " + QByteArray::number(r.body.size())
                     + "\r\nConnection: close\r\n\r\n" + r.body;
            socket->write(reply);
            socket->disconnectFromHost();
        });
    }

    QTcpServer server_;
    QHash<QString, Route> routes_;
    QHash<QTcpSocket*, QByteArray> pending_;
    QStringList requests_;
};
