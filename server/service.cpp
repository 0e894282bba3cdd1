#include "service.h"

#include "companionserver.h"
#include "http.h"
#include "livefeed.h"
#include "market.h"
#include "marketfeed.h"
#include "requests.h"
#include "upstream.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QUrl>

#include <cmath>

namespace server {

namespace {

constexpr QLatin1String kDatabaseFile("companion.db");

bool isFormBody(const QHash<QByteArray, QByteArray>& headers)
{
    const QByteArray type = headers.value("content-type");
    return type.isEmpty() || type.toLower().contains("x-www-form-urlencoded");
}

// A Host header that can stand in a link: a host name or address and maybe a port, nothing that
// would break the page's records.
bool usableHost(const QByteArray& host)
{
    if (host.isEmpty() || host.size() > 255)
        return false;
    for (const char c : host)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == ':' || c == '[' || c == ']'))
            return false;
    return true;
}

} // namespace

QString checkDatabase(const QString& database)
{
    if (database.startsWith(QLatin1String("sqlite:"))) {
        if (database.size() == int(qstrlen("sqlite:")))
            return QStringLiteral("--database: sqlite: needs a file path, e.g. sqlite:/var/lib/huilan-server/companion.db");
        return {};
    }
    const QUrl url(database, QUrl::StrictMode);
    if ((url.scheme() == u"postgresql" || url.scheme() == u"postgres") && url.isValid() && !url.host().isEmpty() &&
        url.path().size() > 1)
        return {};
    return QStringLiteral("--database: expected sqlite:PATH or postgresql://USER:PASSWORD@HOST:PORT/NAME, got \"%1\"")
        .arg(database);
}

QString storeLocation(const QString& database, const QString& dataDir)
{
    if (database.isEmpty())
        return QDir(dataDir).filePath(kDatabaseFile);
    if (database.startsWith(QLatin1String("sqlite:")))
        return database.mid(int(qstrlen("sqlite:")));
    return database;
}

QString dataFolder(const QString& dataDir)
{
    if (!dataDir.isEmpty())
        return dataDir;
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

struct Service::Impl {
    explicit Impl(ServiceOptions o)
        : options(std::move(o)),
          market(options.common.seed, feed::scenarioNamed(options.common.scenario).value_or(feed::Scenario::None)),
          unlisted(feed::Market::withoutStocks(options.common.seed))
    {
        if (options.common.market == QLatin1String("live"))
            feed = std::make_unique<feed::LiveFeed>(options.common.upstreams);
        else
            feed = std::make_unique<feed::SimulatedFeed>(market);
        CompanionOptions c;
        c.status = options.common.status;
        c.statusLink = options.common.statusLink;
        c.waitingPage = options.common.waitingPage;
        c.showNumbers = false;   // what a number holds is shown to the operator only (huilan-server show)
        c.postsPerDay = options.postsPerDay;
        c.channelsFile = options.common.channelsFile;
        c.notifyBases = options.common.notifyBases;
        companion = std::make_unique<Companion>(c, *feed, *unlisted, [this] { return now(); },
                                                [this] { return baseUrl(); });
        elapsed.start();
    }

    QDateTime now() const
    {
        if (!options.common.clockStart.isValid())
            return QDateTime::currentDateTime();
        const double ms = double(elapsed.nsecsElapsed()) / 1e6 * options.common.speed;
        return options.common.clockStart.addMSecs(qint64(std::floor(ms)));
    }

    // The server's address as the client of the request being answered reached it.
    QString baseUrl() const { return requestBase.isEmpty() ? ownBase() : requestBase; }
    QString ownBase() const;
    void handle(const http::Request& request, http::Responder responder);
    QHostAddress clientOf(const http::Request& request) const;

    ServiceOptions options;
    feed::Market market;
    std::unique_ptr<feed::Market> unlisted;
    std::unique_ptr<feed::MarketFeed> feed;
    std::unique_ptr<Companion> companion;
    QElapsedTimer elapsed;
    QString dataDir;
    QString requestBase;   // set while a request is answered
    QFile logFile;
    // Last, so it goes first: no request arrives while the rest is torn down.
    std::unique_ptr<http::Server> http;
};

QString Service::Impl::ownBase() const
{
    return baseUrlOf(http ? http->address() : options.common.bind, http ? http->port() : options.common.port);
}

QHostAddress Service::Impl::clientOf(const http::Request& request) const
{
    const QHostAddress peer = plainAddress(request.peer);
    if (!options.trustProxy || !peer.isLoopback())
        return peer;
    // The proxy appends the address it saw to whatever the client sent: only the last entry is
    // the proxy's word.
    const QByteArray forwarded = request.header("x-forwarded-for");
    const QHostAddress client(QString::fromLatin1(forwarded.mid(forwarded.lastIndexOf(',') + 1).trimmed()));
    return client.isNull() ? peer : plainAddress(client);
}

void Service::Impl::handle(const http::Request& request, http::Responder responder)
{
    if (request.method != "GET" && request.method != "POST" && request.method != "HEAD")
        return responder.send(405, "text/plain; charset=utf-8", "Method Not Allowed\n");

    // The arrival as an instant: a local time would cost the time zone's lookups on every request.
    const QDateTime arrived = QDateTime::currentDateTimeUtc();
    QList<QPair<QString, QString>> form;
    if (!request.body.isEmpty() && isFormBody(request.headers))
        form = decodeGbkForm(request.body);
    const QHostAddress client = clientOf(request);
    companion->seen(client, arrived);
    if (logFile.isOpen()) {
        const LoggedRequest r{arrived.toLocalTime(), request.method, request.path,
                              decodeQueryText(request.rawQuery), form, request.headers};
        logFile.write(logLine(r).toUtf8() + '\n');
        logFile.flush();
    }

    const QByteArray host = request.header("host");
    const bool proxied = options.trustProxy && plainAddress(request.peer).isLoopback();
    const QString scheme = proxied && request.header("x-forwarded-proto").trimmed().toLower() == "https"
                               ? QStringLiteral("https")
                               : QStringLiteral("http");
    requestBase = usableHost(host) ? scheme + QStringLiteral("://") + QString::fromLatin1(host) : QString();

    const QByteArray& rawQuery = request.rawQuery;
    auto field = [&](const QString& key) { return fieldValue(rawQuery, form, key); };
    const CompanionRequest asked{request.path.toLower(), field, client.toString(), arrived, request.method};
    const std::optional<CompanionReply> reply = companion->answer(asked);
    requestBase.clear();
    if (!reply)
        return responder.send(404, "text/plain; charset=utf-8", "Not Found\n");
    responder.send(reply->status, reply->contentType, reply->body);
}

Service::Service(ServiceOptions options, QObject* parent) : QObject(parent), d(std::make_unique<Impl>(std::move(options)))
{
}

Service::~Service() = default;

bool Service::start(QString* error)
{
    auto fail = [error](const QString& message) {
        if (error)
            *error = message;
        return false;
    };
    if (d->http)
        return true;
    const ServiceOptions& o = d->options;
    d->dataDir = dataFolder(o.common.dataDir);
    if (d->dataDir.isEmpty())
        return fail(QStringLiteral("no data folder: give one with --data"));
    if (!QDir().mkpath(d->dataDir))
        return fail(QStringLiteral("cannot create the data folder %1").arg(d->dataDir));
    d->dataDir = QDir(d->dataDir).absolutePath();
    if (!o.database.isEmpty())
        if (const QString problem = checkDatabase(o.database); !problem.isEmpty())
            return fail(problem);

    CompanionSites sites;
    sites.blogs = companioninfo::liveBlogs(feed::upstream::defaultBases().value(QStringLiteral("sina-blog")));
    if (!o.tvDirectoryFile.isEmpty()) {
        QFile file(o.tvDirectoryFile);
        if (!file.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("cannot read the TV directory %1: %2").arg(o.tvDirectoryFile, file.errorString()));
        const QString payload = QString::fromUtf8(file.readAll());
        sites.tvDirectory = [payload](const QString&) { return payload; };
    }
    d->companion->setSites(sites);

    if (!d->companion->open(storeLocation(o.database, d->dataDir), error))
        return false;
    if (!o.common.logFile.isEmpty()) {
        d->logFile.setFileName(o.common.logFile);
        if (!d->logFile.open(QIODevice::WriteOnly | QIODevice::Append)) {
            d->companion->store().close();
            return fail(QStringLiteral("cannot open the log file %1: %2").arg(o.common.logFile, d->logFile.errorString()));
        }
    }
    // Every process can send the binding page's codes; only the one that decides alerts ticks.
    if (!d->companion->startPhoneAlerts(error, o.phoneAlerts)) {
        d->companion->store().close();
        return false;
    }

    Impl* impl = d.get();
    auto http = std::make_unique<http::Server>(
        [impl](const http::Request& request, http::Responder responder) { impl->handle(request, responder); });
    QString problem;
    const bool listening = o.listenFd >= 0 ? http->useDescriptor(o.listenFd, &problem)
                                           : http->listen(o.common.bind, o.common.port, o.reusePort, &problem);
    if (!listening) {
        d->logFile.close();
        d->companion->store().close();
        return fail(problem);
    }
    d->http = std::move(http);
    return true;
}

quint16 Service::port() const
{
    return d->http ? d->http->port() : 0;
}

QHostAddress Service::address() const
{
    return d->http ? d->http->address() : QHostAddress();
}

QString Service::dataDir() const
{
    return d->dataDir;
}

bool Service::reloadChannels(QString* error)
{
    return d->companion->reloadChannels(error);
}

QStringList Service::channelProblems() const
{
    return d->companion->channelProblems();
}

Companion& Service::companion()
{
    return *d->companion;
}

QDateTime Service::now() const
{
    return d->now();
}

} // namespace server
