// huilan-server: the companion server on its own, for one user or a group. It serves the companion
// pages and forms (server::Companion) over the bounded HTTP layer (server::http::Server), with
// the market feed the phone alerts read and a world without stocks for the stock lookup page, so
// no simulated figure shows on any page. The executable is a thin main() around this class and
// the command line in program.h.
#pragma once

#include "options.h"

#include <QDateTime>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

namespace server {

class Companion;

struct ServiceOptions {
    CommonOptions common;
    // "sqlite:PATH" or "postgresql://user:password@host:port/name"; empty: sqlite:DATA/companion.db.
    QString database;
    int postsPerDay = 2;         // board posts one client address may make in a day
    QString tvDirectoryFile;     // the TV directory's payload text (UTF-8); empty: no channels
    // Behind a reverse proxy on this machine: for requests from loopback the client is the last
    // address of X-Forwarded-For and the scheme X-Forwarded-Proto.
    bool trustProxy = false;
    bool phoneAlerts = true;     // false in the copies a multi-process server starts: they send the
                                 // binding page's codes, the first process decides the alerts
    bool reusePort = false;      // let other processes listen on the same port
    int listenFd = -1;           // a listening socket to serve on instead of binding; -1: none
};

// Checks a --database value; returns why it cannot be used, or an empty string.
QString checkDatabase(const QString& database);
// What the store opens for `database` (see ServiceOptions::database) with data folder `dataDir`:
// a plain file path for SQLite, the URL itself for PostgreSQL.
QString storeLocation(const QString& database, const QString& dataDir);
// The data folder to use: `dataDir`, or the user's data folder of this application when empty.
QString dataFolder(const QString& dataDir);

class Service : public QObject {
    Q_OBJECT
public:
    explicit Service(ServiceOptions options, QObject* parent = nullptr);
    ~Service() override;

    // Creates the data folder, opens the store, the log and the TV directory, starts the phone
    // alerts (when asked to and a channels file is given) and listens. On failure returns false
    // and fills *error.
    bool start(QString* error = nullptr);

    quint16 port() const;
    QHostAddress address() const;
    QString dataDir() const;
    // Reads the channels file again; the problems it has are in channelProblems().
    bool reloadChannels(QString* error = nullptr);
    QStringList channelProblems() const;
    Companion& companion();
    QDateTime now() const;   // the server's clock

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace server
