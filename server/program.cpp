#include "program.h"

#include "activation.h"
#include "show.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QProcess>
#include <QSocketNotifier>
#include <QTextStream>
#include <QThread>
#include <QTimer>

#include <algorithm>

#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace server {

namespace {

constexpr int kMaxWorkers = 256;
constexpr int kMaxPostsPerDay = 1000;
constexpr int kWorkerStopMs = 3000;   // how long a worker has to end after SIGTERM

QString description()
{
    return QStringLiteral(
               "Huilan companion server: the pages and forms the program asks its companion server for,\n"
               "served on their own for one user or a group: the status page /gplogin.asp (see --status),\n"
               "the online count /gpreadall.asp, the information directories /gpreadtoady1.asp and\n"
               "/gpreadzhpj.asp, the TV directory /gp1gettvdata.asp (see --tv-directory), the stock lookup\n"
               "/gpgetstock.asp (without figures), the phone registration and the mirrored alert tables\n"
               "(/gpaddsj.asp, /gpycf.asp, /gpdel1-3.asp, /gpadd1-3.asp), and the recommendation board\n"
               "(/gpjgshow.asp, /jg.asp, /gpjg.asp). With --channels it sends the phone alerts of the\n"
               "registered numbers. Other paths answer 404, methods other than GET, POST and HEAD 405.\n"
               "\n"
               "  huilan-server show NUMBER [--data DIR | --database URL] [--channels FILE]\n"
               "prints what the server holds for one phone number, for the operator.\n"
               "\n"
               "Signals: SIGTERM and SIGINT end the server and its workers; SIGHUP rereads the channels file.\n"
               "Socket activation: started by systemd with a socket (LISTEN_FDS), it serves on that socket\n"
               "instead of --port and --bind.\n"
               "\n"
               "Upstreams of the live market (--upstream NAME=URL replaces one base address):\n") +
           upstreamHelp();
}

QCommandLineOption hidden(QCommandLineOption option)
{
    option.setFlags(QCommandLineOption::HiddenFromHelp);
    return option;
}

// A whole number from `low` to `high`, or why the value of --name is not one.
std::optional<int> boundedNumber(const QString& value, int low, int high)
{
    bool ok = false;
    const int v = value.trimmed().toInt(&ok);
    if (!ok || v < low || v > high)
        return std::nullopt;
    return v;
}

// Reads SIGTERM, SIGINT and SIGHUP through a descriptor the event loop watches, so they are
// handled between requests rather than inside whatever the process was doing.
class SignalReader {
public:
    SignalReader()
    {
        sigemptyset(&set_);
        for (const int s : {SIGTERM, SIGINT, SIGHUP})
            sigaddset(&set_, s);
        pthread_sigmask(SIG_BLOCK, &set_, nullptr);
        fd_ = signalfd(-1, &set_, SFD_NONBLOCK | SFD_CLOEXEC);
    }
    ~SignalReader()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int fd() const { return fd_; }
    // The next signal waiting, 0 when none.
    int next()
    {
        signalfd_siginfo info{};
        return ::read(fd_, &info, sizeof info) == ssize_t(sizeof info) ? int(info.ssi_signo) : 0;
    }

private:
    sigset_t set_;
    int fd_ = -1;
};

// The copies of this program that serve the same port beside it. Each ends when this process
// ends: the kernel sends it SIGTERM then (PR_SET_PDEATHSIG), and a clean exit stops them first.
// One that ends on its own after running a while is started again; one that ends soon after its
// start would only end again, so it is reported and left.
class Workers {
public:
    explicit Workers(QTextStream& err) : err_(err) {}
    ~Workers() { stop(); }

    bool start(int count, const QStringList& arguments, int inheritedFd)
    {
        const pid_t parent = ::getpid();
        for (int i = 0; i < count; ++i) {
            auto* p = new QProcess;
            p->setProgram(QCoreApplication::applicationFilePath());
            p->setArguments(arguments);
            p->setProcessChannelMode(QProcess::ForwardedChannels);
            p->setInputChannelMode(QProcess::ForwardedInputChannel);
            p->setChildProcessModifier([parent, inheritedFd] {
                ::prctl(PR_SET_PDEATHSIG, SIGTERM);
                if (::getppid() != parent)   // the parent ended before the line above took effect
                    ::_exit(0);
                if (inheritedFd >= 0)
                    ::fcntl(inheritedFd, F_SETFD, ::fcntl(inheritedFd, F_GETFD) & ~FD_CLOEXEC);
            });
            QObject::connect(p, &QProcess::finished, p,
                             [this, p](int code, QProcess::ExitStatus status) { ended(p, code, status); });
            processes_.insert(p, QElapsedTimer());
            if (!launch(p))
                return false;
        }
        return true;
    }

    void signal(int number)
    {
        for (QProcess* p : processes_.keys())
            if (p->state() != QProcess::NotRunning)
                ::kill(pid_t(p->processId()), number);
    }

    void stop()
    {
        stopping_ = true;
        const QList<QProcess*> all = processes_.keys();
        for (QProcess* p : all)
            if (p->state() != QProcess::NotRunning)
                p->terminate();
        for (QProcess* p : all) {
            if (p->state() != QProcess::NotRunning && !p->waitForFinished(kWorkerStopMs))
                p->kill();
            p->waitForFinished(kWorkerStopMs);
            delete p;
        }
        processes_.clear();
    }

private:
    static constexpr int kSteadyMs = 2000;    // a worker that ran this long is started again
    static constexpr int kRestartMs = 1000;   // after this pause

    bool launch(QProcess* p)
    {
        p->start();
        processes_[p].start();
        if (p->waitForStarted())
            return true;
        err_ << "huilan-server: cannot start a worker: " << p->errorString() << Qt::endl;
        return false;
    }

    void ended(QProcess* p, int code, QProcess::ExitStatus status)
    {
        if (stopping_)
            return;
        const bool steady = processes_.value(p).elapsed() >= kSteadyMs;
        err_ << "huilan-server: a worker ended "
             << (status == QProcess::CrashExit ? QStringLiteral("by a signal or a crash")
                                               : QStringLiteral("with exit code %1").arg(code))
             << (steady ? "; starting it again" : " soon after its start; not starting it again") << Qt::endl;
        if (steady)
            QTimer::singleShot(kRestartMs, p, [this, p] {
                if (!stopping_)
                    launch(p);
            });
    }

    QTextStream& err_;
    QHash<QProcess*, QElapsedTimer> processes_;
    bool stopping_ = false;
};

} // namespace

ServerCommandLine parseServerCommandLine(const QStringList& arguments)
{
    ServerCommandLine out;
    QCommandLineParser parser;
    parser.setApplicationDescription(description());
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help and exit."));
    const QCommandLineOption version(QStringLiteral("version"), QStringLiteral("Show the version and exit."));
    const QCommandLineOption database(
        QStringLiteral("database"),
        QStringLiteral("Where the server keeps its records: sqlite:PATH (a SQLite file, for one user) or "
                       "postgresql://USER:PASSWORD@HOST:PORT/NAME (a PostgreSQL database, for a group and for "
                       "several instances). Default: sqlite:DIR/companion.db in the data folder."),
        QStringLiteral("URL"));
    const QCommandLineOption workers(
        QStringLiteral("workers"),
        QStringLiteral("Processes serving the port: the server starts N-1 copies of itself that listen on the same "
                       "port, and the kernel spreads the connections among them; only the first sends phone "
                       "alerts. Default: the number of cores; 1: a single process."),
        QStringLiteral("N"));
    const QCommandLineOption postsPerDay(
        QStringLiteral("posts-per-day"),
        QStringLiteral("Posts one client address may make on the recommendation board in a day (default 2)."),
        QStringLiteral("N"));
    const QCommandLineOption tvDirectory(
        QStringLiteral("tv-directory"),
        QStringLiteral("Answer the TV directory /gp1gettvdata.asp with the payload in FILE (UTF-8 text). Default: "
                       "a directory without channels."),
        QStringLiteral("FILE"));
    const QCommandLineOption trustProxy(
        QStringLiteral("trust-proxy"),
        QStringLiteral("Behind a reverse proxy on this machine: for requests from a loopback address take the "
                       "client's address (the online count, the board's limit per address) from the last entry of "
                       "X-Forwarded-For, and the scheme of the server's own links from X-Forwarded-Proto."));
    const QCommandLineOption worker(hidden(QCommandLineOption(QStringLiteral("worker"), QStringLiteral("internal"))));
    const QCommandLineOption listenFd(
        hidden(QCommandLineOption(QStringLiteral("listen-fd"), QStringLiteral("internal"), QStringLiteral("FD"))));
    parser.addOptions({help, version});
    addCommonOptions(parser, Program::Server, {{QStringLiteral("data"), {database}}});
    parser.addOptions({workers, postsPerDay, tvDirectory, trustProxy, worker, listenFd});
    parser.addPositionalArgument(QStringLiteral("show"),
                                 QStringLiteral("show NUMBER: print what the server holds for a phone number."),
                                 QStringLiteral("[show NUMBER]"));
    out.helpText = parser.helpText();

    auto fail = [&out](const QString& message) {
        out.error = message;
        return out;
    };
    if (!parser.parse(arguments))
        return fail(parser.errorText());
    out.help = parser.isSet(help);
    out.version = parser.isSet(version);
    if (out.help || out.version)
        return out;

    const QStringList positional = parser.positionalArguments();
    if (!positional.isEmpty()) {
        if (positional.constFirst() != u"show")
            return fail(QStringLiteral("unexpected argument: %1").arg(positional.constFirst()));
        if (positional.size() != 2)
            return fail(QStringLiteral("show: expected one phone number, as in: huilan-server show 13800138000"));
        out.show = true;
        out.number = positional.at(1).trimmed();
    }

    ServiceOptions& o = out.options;
    o.common.market = QStringLiteral("live");
    if (const QString problem = readCommonOptions(parser, o.common); !problem.isEmpty())
        return fail(problem);
    if (parser.isSet(database)) {
        o.database = parser.value(database).trimmed();
        if (const QString problem = checkDatabase(o.database); !problem.isEmpty())
            return fail(problem);
    }
    out.workers = std::clamp(QThread::idealThreadCount(), 1, kMaxWorkers);
    if (parser.isSet(workers)) {
        const auto n = boundedNumber(parser.value(workers), 1, kMaxWorkers);
        if (!n)
            return fail(QStringLiteral("--workers: expected a number from 1 to %1, got \"%2\"")
                            .arg(kMaxWorkers)
                            .arg(parser.value(workers)));
        out.workers = *n;
    }
    if (parser.isSet(postsPerDay)) {
        const auto n = boundedNumber(parser.value(postsPerDay), 0, kMaxPostsPerDay);
        if (!n)
            return fail(QStringLiteral("--posts-per-day: expected a number from 0 to %1, got \"%2\"")
                            .arg(kMaxPostsPerDay)
                            .arg(parser.value(postsPerDay)));
        o.postsPerDay = *n;
    }
    if (parser.isSet(tvDirectory)) {
        o.tvDirectoryFile = parser.value(tvDirectory);
        if (o.tvDirectoryFile.isEmpty())
            return fail(QStringLiteral("--tv-directory: the file name is empty"));
    }
    o.trustProxy = parser.isSet(trustProxy);
    out.worker = parser.isSet(worker);
    if (parser.isSet(listenFd)) {
        const auto fd = boundedNumber(parser.value(listenFd), 0, 1 << 20);
        if (!fd)
            return fail(QStringLiteral("--listen-fd: expected a descriptor number"));
        o.listenFd = *fd;
    }
    return out;
}

int runServer(QCoreApplication& app)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    const QStringList arguments = QCoreApplication::arguments();
    ServerCommandLine cli = parseServerCommandLine(arguments);
    if (cli.help) {
        out << cli.helpText;
        return 0;
    }
    if (cli.version) {
        out << "huilan-server " << HUILAN_SERVER_VERSION << "\n";
        return 0;
    }
    if (!cli.error.isEmpty()) {
        err << "huilan-server: " << cli.error << "\n"
            << "Try 'huilan-server --help' for the options.\n";
        return 2;
    }
    ServiceOptions& options = cli.options;
    if (cli.show) {
        const QString folder = dataFolder(options.common.dataDir);
        if (options.database.isEmpty() && folder.isEmpty()) {
            err << "huilan-server: no data folder: give one with --data\n";
            return 1;
        }
        return showNumber(cli.number, storeLocation(options.database, folder), options.common.channelsFile, out, err);
    }

    // Before anything starts a thread, so that every thread leaves these signals to the reader.
    SignalReader signalReader;
    if (signalReader.fd() < 0) {
        err << "huilan-server: cannot watch for signals\n";
        return 1;
    }

    bool handed = false;
    if (!cli.worker) {
        const HandedSocket socket = takeHandedSocket();
        if (!socket.error.isEmpty()) {
            err << "huilan-server: " << socket.error << "\n";
            return 1;
        }
        options.listenFd = socket.fd;
        handed = socket.fd >= 0;
    }
    const bool spread = !cli.worker && cli.workers > 1;
    options.reusePort = spread || cli.worker;
    options.phoneAlerts = !cli.worker;

    Service service(options);
    QString error;
    if (!service.start(&error)) {
        err << "huilan-server: " << error << "\n";
        return 1;
    }
    if (options.phoneAlerts)
        for (const QString& problem : service.channelProblems())
            err << "huilan-server: " << options.common.channelsFile << ": " << problem << Qt::endl;

    Workers workers(err);
    if (spread) {
        QStringList copyArguments = arguments.mid(1);
        copyArguments << QStringLiteral("--worker");
        if (handed)
            copyArguments << QStringLiteral("--listen-fd") << QString::number(options.listenFd);
        else
            copyArguments << QStringLiteral("--port") << QString::number(service.port());
        if (!workers.start(cli.workers - 1, copyArguments, handed ? options.listenFd : -1))
            return 1;
    }

    QSocketNotifier notifier(signalReader.fd(), QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, [&] {
        while (const int signal = signalReader.next()) {
            if (signal != SIGHUP) {
                QCoreApplication::quit();
                continue;
            }
            // Every process rereads the file (the copies send the binding page's codes); the first
            // passes the signal on to them.
            workers.signal(SIGHUP);
            QString problem;
            if (!service.reloadChannels(&problem)) {
                err << "huilan-server: " << problem << " (the channels in use stay)" << Qt::endl;
                continue;
            }
            err << "huilan-server: reread " << options.common.channelsFile << Qt::endl;
            for (const QString& line : service.channelProblems())
                err << "huilan-server: " << options.common.channelsFile << ": " << line << Qt::endl;
        }
    });

    if (!cli.worker) {
        const QHostAddress bound = service.address();
        QString host = bound.toString();
        if (bound.protocol() == QAbstractSocket::IPv6Protocol)
            host = QLatin1Char('[') + host + QLatin1Char(']');
        out << "huilan-server listening on http://" << host << ':' << service.port();
        if (spread)
            out << " (" << cli.workers << " processes)";
        if (handed)
            out << " on the socket handed over";
        out << Qt::endl;
    }
    const int code = app.exec();
    workers.stop();
    return code;
}

} // namespace server
