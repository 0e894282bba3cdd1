// The companion store on each database it runs on: every case runs once on an SQLite file and
// once on a PostgreSQL cluster the test starts itself. Then what only SQLite files have: upgrading
// the first server's tables in place, and refusing a database newer than this program.
#include "companion.h"
#include "forms.h"
#include "recommend.h"
#include "requests.h"
#include "store.h"

#include "pgcluster.h"

#include <QHostAddress>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using server::CompanionStore;
using Backend = server::CompanionStore::Backend;
using Rows = QList<QStringList>;

namespace {

const QString kPhone = QStringLiteral("13800138000");
const QString kOtherPhone = QStringLiteral("13912345678");

// The form pages as the client posts them: `form` is key, value, ...
server::FormReply submit(CompanionStore& store, const QString& path, const QStringList& form)
{
    const auto reply = server::answerForm(store, path, [&form](const QString& name) {
        for (qsizetype i = 0; i + 1 < form.size(); i += 2)
            if (form[i] == name)
                return form[i + 1];
        return QString();
    });
    return reply.value_or(server::FormReply{QStringLiteral("not a form"), 404});
}

server::FormReply postBoard(CompanionStore& store, const QString& address, const QStringList& form, int perDay = 2)
{
    return server::recommend::answerPost(
        store, address, QDateTime(QDate(2026, 12, 9), QTime(10, 0)),
        [&form](const QString& name) {
            for (qsizetype i = 0; i + 1 < form.size(); i += 2)
                if (form[i] == name)
                    return form[i + 1];
            return QString();
        },
        perDay);
}

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Runs statements on an SQLite file over a plain connection, as an older program (or a newer one)
// would have left it.
bool rawSqlite(const QString& file, const QStringList& statements)
{
    const QString name = QStringLiteral("raw-%1").arg(QUuid::createUuid().toString(QUuid::Id128));
    bool ok = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        ok = db.open();
        QSqlQuery q(db);
        for (const QString& s : statements)
            if (ok && !q.exec(s)) {
                qWarning("%s: %s", qPrintable(s), qPrintable(q.lastError().text()));
                ok = false;
            }
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

// The tables as the first server made them, copied from its store.
const QStringList kFirstSchema{
    "CREATE TABLE IF NOT EXISTS registrations ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT, sn TEXT NOT NULL UNIQUE, registered_at INTEGER NOT NULL)",
    "CREATE TABLE IF NOT EXISTS switches (sn TEXT PRIMARY KEY, ycf TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS open_close_alerts ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT, sn TEXT NOT NULL, gpmc TEXT NOT NULL, gpdm TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS trade_alerts ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT, sn TEXT NOT NULL, zh TEXT NOT NULL, ddcj TEXT NOT NULL,"
    " ddmm TEXT NOT NULL, zdf TEXT NOT NULL, gpmc TEXT NOT NULL, gpdm TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS broadcasts ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT, sn TEXT NOT NULL, sjjg TEXT NOT NULL, gpdm TEXT NOT NULL,"
    " gpmc TEXT NOT NULL)",
    "CREATE INDEX IF NOT EXISTS open_close_alerts_sn ON open_close_alerts (sn, id)",
    "CREATE INDEX IF NOT EXISTS trade_alerts_sn ON trade_alerts (sn, id)",
    "CREATE INDEX IF NOT EXISTS broadcasts_sn ON broadcasts (sn, id)",
    "CREATE TABLE IF NOT EXISTS online_clients (address TEXT PRIMARY KEY, last_seen INTEGER NOT NULL)",
    "CREATE TABLE IF NOT EXISTS recommendations ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT, address TEXT NOT NULL, code TEXT NOT NULL,"
    " name TEXT NOT NULL, reason TEXT NOT NULL, posted_at INTEGER NOT NULL, day TEXT NOT NULL)",
    "CREATE INDEX IF NOT EXISTS recommendations_day ON recommendations (address, day)",
    "CREATE TABLE IF NOT EXISTS phone_outbox ("
    " alert_key TEXT NOT NULL, channel TEXT NOT NULL, sn TEXT NOT NULL, title TEXT NOT NULL, body TEXT NOT NULL,"
    " claimed_at INTEGER NOT NULL, state TEXT NOT NULL, PRIMARY KEY (alert_key, channel))",
    "CREATE INDEX IF NOT EXISTS phone_outbox_pending ON phone_outbox (state, claimed_at)",
    "CREATE TABLE IF NOT EXISTS phone_attempts ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT, sn TEXT NOT NULL, channel TEXT NOT NULL, alert_key TEXT NOT NULL,"
    " tried_at INTEGER NOT NULL, outcome TEXT NOT NULL, code TEXT NOT NULL)",
    "CREATE INDEX IF NOT EXISTS phone_attempts_sn ON phone_attempts (sn, id)",
    "PRAGMA user_version = 1",
};

} // namespace

class TestCompanionStore : public QObject {
    Q_OBJECT
public:
    explicit TestCompanionStore(Backend backend) : backend_(backend) {}

private:
    Backend backend_;
    std::unique_ptr<PgCluster> cluster_;
    QTemporaryDir dir_;
    int files_ = 0;

    // A new empty database of this run's kind.
    QString freshDatabase()
    {
        if (backend_ == Backend::SQLite)
            return QStringLiteral("sqlite:") + dir_.filePath(QStringLiteral("c%1.db").arg(++files_));
        return cluster_->createDatabase();
    }

    bool openFresh(CompanionStore& store)
    {
        QString error;
        const bool ok = store.open(freshDatabase(), &error);
        if (!ok)
            qWarning("%s", qPrintable(error));
        return ok;
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (backend_ == Backend::PostgreSQL) {
            cluster_ = std::make_unique<PgCluster>();
            if (!cluster_->isRunning())
                QSKIP(qPrintable(QStringLiteral("no PostgreSQL cluster: ") + cluster_->error()));
        }
    }

    void registrationsAndTheSwitch()
    {
        CompanionStore store;
        QVERIFY(openFresh(store));
        QCOMPARE(store.backend(), backend_);
        QCOMPARE(store.registerNumber(kPhone), CompanionStore::Registration::Added);
        QCOMPARE(store.registerNumber(kPhone), CompanionStore::Registration::Exists);
        QCOMPARE(store.registerNumber(kOtherPhone), CompanionStore::Registration::Added);
        bool ok = false;
        QCOMPARE(store.registeredNumbers(&ok), (QStringList{kPhone, kOtherPhone}));
        QVERIFY(ok);
        // The switch of a new number is kept without registering it.
        QVERIFY(store.setSwitch("15000000000", "0"));
        QVERIFY(store.setSwitch(kPhone, "1"));
        QVERIFY(store.setSwitch(kPhone, "0"));
        const server::MirroredConfig c = store.config("15000000000", &ok);
        QVERIFY(ok && !c.registered && c.ycf == "0");
        QCOMPARE(store.config(kPhone).ycf, QStringLiteral("0"));
    }

    void mirroredTablesAreReplacedAndKeptApart()
    {
        CompanionStore store;
        QVERIFY(openFresh(store));
        const QStringList names{"平安');drop table x;--", "\"双引号\"银行", "招商&银行=100%+", "<b>万科</b> \\ 'A'"};
        Rows t1, t2, t3;
        for (int i = 0; i < names.size(); ++i) {
            const QString code = QStringLiteral("60000%1").arg(i);
            t1.append({names[i], code});
            t2.append({"0110", "2", "", "-1.5", names[i], code});
            t3.append({"30", code, names[i]});
        }
        const QList<Rows> all{t1, t2, t3};
        for (int t = 1; t <= 3; ++t)
            for (const QStringList& row : all[t - 1])
                QVERIFY(store.addRow(t, kPhone, row));
        QVERIFY(store.addRow(1, kOtherPhone, {"浦发银行", "600000"}));
        server::MirroredConfig c = store.config(kPhone);
        QCOMPARE(c.table1, t1);
        QCOMPARE(c.table2, t2);
        QCOMPARE(c.table3, t3);

        QVERIFY(store.clearRows(1, kPhone) && store.clearRows(3, kPhone));
        QVERIFY(store.addRow(1, kPhone, {"万科Ａ", "000002"}));
        c = store.config(kPhone);
        QCOMPARE(c.table1, (Rows{{"万科Ａ", "000002"}}));
        QCOMPARE(c.table2, t2);
        QVERIFY(c.table3.isEmpty());
        QCOMPARE(store.config(kOtherPhone).table1, (Rows{{"浦发银行", "600000"}}));
        QVERIFY(!store.addRow(4, kPhone, {"x"}) && !store.addRow(1, kPhone, {"only one value"}));
    }

    void onlineWindow()
    {
        CompanionStore store;
        QVERIFY(openFresh(store));
        const QDateTime t0(QDate(2026, 12, 9), QTime(10, 0));
        server::OnlineCounter online(store);
        online.seen(QHostAddress("10.0.0.1"), t0);
        online.seen(QHostAddress("::ffff:10.0.0.1"), t0.addSecs(60));   // the same client
        online.seen(QHostAddress("10.0.0.2"), t0.addSecs(5 * 60));
        online.seen(QHostAddress("10.0.0.2"), t0.addSecs(2 * 60));   // late news of an earlier visit
        bool ok = false;
        QCOMPARE(online.count(t0.addSecs(6 * 60), &ok), 2);
        QVERIFY(ok);
        QCOMPARE(online.count(t0.addSecs(11 * 60 + 30)), 1);
        QCOMPARE(online.count(t0.addSecs(15 * 60)), 1);   // exactly ten minutes still counts
        online.seen(QHostAddress("10.0.0.1"), t0.addSecs(12 * 60));
        QCOMPARE(online.count(t0.addSecs(14 * 60)), 2);
        QCOMPARE(online.count(t0.addSecs(30 * 60)), 0);
    }

    void boardLimitPerAddressAndDay()
    {
        CompanionStore store;
        QVERIFY(openFresh(store));
        using P = CompanionStore::Post;
        auto post = [&store](const QString& address, const QString& day, qint64 at) {
            return store.addRecommendation({address, "600000", "浦发银行", "理由", at}, day, 2);
        };
        QCOMPARE(post("10.0.0.1", "2026-12-9", 1), P::Added);
        QCOMPARE(post("10.0.0.1", "2026-12-9", 2), P::Added);
        QCOMPARE(post("10.0.0.1", "2026-12-9", 3), P::OverLimit);
        QCOMPARE(post("10.0.0.1", "2026-12-9", 4), P::OverLimit);   // a refusal does not count
        QCOMPARE(post("10.0.0.2", "2026-12-9", 5), P::Added);
        QCOMPARE(post("10.0.0.1", "2026-12-10", 6), P::Added);
        bool ok = false;
        const auto posts = store.recommendations(-1, &ok);
        QVERIFY(ok);
        QCOMPARE(posts.size(), 4);
        QCOMPARE(posts.first().postedMsecs, 6);   // newest first
        QCOMPARE(store.recommendations(2).size(), 2);
        QCOMPARE(store.recommendationCount(), 4);
        // The operator's own limit.
        QCOMPARE(store.addRecommendation({"10.0.0.3", "600000", "浦发银行", "理由", 7}, "2026-12-9", 3), P::Added);
    }

    void serversWritingAtOnceWaitTheirTurn()
    {
        // Each thread is a server with its own connection to one database (on SQLite one file in
        // write-ahead mode): none fails for the lock, and the daily limit holds across them.
        const QString database = freshDatabase();
        constexpr int kServers = 3, kTries = 8, kPerDay = 10;
        std::atomic<int> added{0}, over{0}, failed{0};
        std::vector<std::thread> servers;
        for (int s = 0; s < kServers; ++s)
            servers.emplace_back([&, s] {
                CompanionStore store;
                if (!store.open(database)) {
                    failed += kTries;
                    return;
                }
                for (int i = 0; i < kTries; ++i) {
                    store.clientSeen(QStringLiteral("10.0.%1.%2").arg(s).arg(i), 1000);
                    switch (store.addRecommendation({"10.0.0.1", "600000", "浦发银行", "理由", i}, "2026-12-9", kPerDay)) {
                    case CompanionStore::Post::Added: ++added; break;
                    case CompanionStore::Post::OverLimit: ++over; break;
                    default: ++failed;
                    }
                }
            });
        for (std::thread& t : servers)
            t.join();
        QCOMPARE(failed.load(), 0);
        QCOMPARE(added.load(), kPerDay);
        QCOMPARE(over.load(), kServers * kTries - kPerDay);
        CompanionStore store;
        QVERIFY(store.open(database));
        QCOMPARE(store.clientsSince(0), kServers * kTries);
    }

    void outboxClaimsOnceAndTakesPendingOnce()
    {
        CompanionStore store;
        QVERIFY(openFresh(store));
        const server::OutboxAlert a{"k1", "pushplus", kPhone, "标题", "正文一", 1000};
        QVERIFY(store.claimAlert(a));
        QVERIFY(!store.claimAlert(a));
        QVERIFY(store.claimAlert({"k2", "pushplus", kPhone, "标题", "正文二", 1000}));
        QVERIFY(store.claimAlert({"k0", "email:a@example.com", kPhone, "标题", "正文", 1000}));
        QVERIFY(store.claimAlert({"k3", "pushplus", kPhone, "标题", "old", 10}));
        QVERIFY(store.settleAlert("k0", "email:a@example.com", true));
        // One message's alerts come together, in the order they were claimed.
        const QList<server::OutboxAlert> pending = store.pendingAlerts(500);
        QCOMPARE(pending.size(), 2);
        QCOMPARE(pending[0].key, QStringLiteral("k1"));
        QCOMPARE(pending[1].body, QStringLiteral("正文二"));
        QCOMPARE(pending[0].claimedMsecs, 1000);

        QCOMPARE(store.takePending(500, 1).size(), 1);
        QCOMPARE(store.takePending(500).size(), 1);
        QVERIFY(store.takePending(0).size() == 1 && store.takePending(0).isEmpty());
        QVERIFY(store.pendingAlerts(0).isEmpty());

        QVERIFY(store.recordAttempt(kPhone, "pushplus", "k1", 2000, "sent", "200"));
        QVERIFY(store.recordAttempt(kPhone, "pushplus", "k2", 2000, "retry", "429"));
        QCOMPARE(store.attemptCount(kPhone), 2);
        QCOMPARE(store.attemptCount(kOtherPhone), 0);
    }

    // What a server running for months forgets: alerts claimed over a week ago in any state,
    // tries over 30 days old, codes expired over a day ago; nothing newer.
    void oldAlertHistoryIsForgotten()
    {
        CompanionStore store;
        QVERIFY(openFresh(store));
        constexpr qint64 day = 24 * 3600 * 1000LL;
        const qint64 now = 100 * day;
        QVERIFY(store.claimAlert({"old-sent", "pushplus", kPhone, "t", "b", now - 8 * day}));
        QVERIFY(store.settleAlert("old-sent", "pushplus", true));
        QVERIFY(store.claimAlert({"old-pending", "pushplus", kPhone, "t", "b", now - 8 * day}));
        QVERIFY(store.claimAlert({"recent-sent", "pushplus", kPhone, "t", "b", now - 6 * day}));
        QVERIFY(store.settleAlert("recent-sent", "pushplus", true));
        QVERIFY(store.claimAlert({"recent-pending", "pushplus", kPhone, "t", "b", now - day}));
        for (qint64 at : {now - 40 * day, now - 31 * day, now - 29 * day, now})
            QVERIFY(store.recordAttempt(kPhone, "pushplus", "k", at, "sent", "200"));
        CompanionStore::PhoneCode code{0, kPhone, "bind", "ntfy", "topic", "salt", "hash", now - 2 * day, 0};
        QVERIFY(store.addPhoneCode(code, now - 2 * day - 600000));
        code.expiresMsecs = now - day / 2;
        QVERIFY(store.addPhoneCode(code, now - day / 2 - 600000));

        QVERIFY(store.forgetOldAlertHistory(now));
        QCOMPARE(store.attemptCount(kPhone), 2);
        QCOMPARE(store.phoneCodesSince(kPhone, 0), 1);
        // The claims forgotten can be claimed again; those kept cannot.
        QVERIFY(store.claimAlert({"old-sent", "pushplus", kPhone, "t", "b", now}));
        QVERIFY(store.claimAlert({"old-pending", "pushplus", kPhone, "t", "b", now}));
        QVERIFY(!store.claimAlert({"recent-sent", "pushplus", kPhone, "t", "b", now}));
        QVERIFY(!store.claimAlert({"recent-pending", "pushplus", kPhone, "t", "b", now}));

        // Everything old: the tries all go; again, nothing more goes.
        QVERIFY(store.forgetOldAlertHistory(now + 60 * day));
        QCOMPARE(store.attemptCount(kPhone), 0);
        QVERIFY(store.forgetOldAlertHistory(now + 60 * day));
    }

    void badValuesAreRefusedAndStoreNothing_data()
    {
        QTest::addColumn<QStringList>("form");   // path, then key, value, ...
        QTest::addColumn<QString>("payload");
        const QStringList row1{"sn", kPhone, "gpmc", "浦发银行", "gpdm", "600000"};
        auto with = [](QStringList form, const QString& key, const QString& value) {
            form[form.indexOf(key) + 1] = value;
            return QStringList{"/gpadd1.asp"} + form;
        };
        QTest::newRow("code of five digits") << with(row1, "gpdm", "60000") << "参数错误：gpdm";
        QTest::newRow("code in wide digits") << with(row1, "gpdm", "６０００００") << "参数错误：gpdm";
        QTest::newRow("name of 21 characters") << with(row1, "gpmc", QString(21, u'名')) << "参数错误：gpmc";
        QTest::newRow("name with a tab") << with(row1, "gpmc", "浦发\t银行") << "参数错误：gpmc";
        QTest::newRow("name with DEL") << with(row1, "gpmc", "浦发\x7f") << "参数错误：gpmc";
        QTest::newRow("name with an emoji") << with(row1, "gpmc", "浦发😀") << "参数错误：gpmc";
        QTest::newRow("name in Thai") << with(row1, "gpmc", "ธนาคาร") << "参数错误：gpmc";
        const QStringList row2{"sn", kPhone, "zh", "1010", "ddcj", "3", "ddmm", "4", "zdf", "5.5",
                               "gpmc", "万科Ａ", "gpdm", "000002"};
        auto with2 = [&with, &row2](const QString& key, const QString& value) {
            QStringList f = with(row2, key, value);
            f[0] = "/gpadd2.asp";
            return f;
        };
        QTest::newRow("five switches") << with2("zh", "10101") << "参数错误：zh";
        QTest::newRow("count with a letter") << with2("ddcj", "1a") << "参数错误：ddcj";
        QTest::newRow("negative count") << with2("ddmm", "-4") << "参数错误：ddmm";
        QTest::newRow("percent sign") << with2("zdf", "5%") << "参数错误：zdf";
        QTest::newRow("minutes missing")
            << QStringList{"/gpadd3.asp", "sn", kPhone, "gpdm", "600036", "gpmc", "招商"} << "参数错误：sjjg";
        QTest::newRow("switch 2") << QStringList{"/gpycf.asp", "sn", kPhone, "ycf", "2"} << "参数错误：ycf";
        QTest::newRow("number") << QStringList{"/gpdel1.asp", "sn", "1380013800x"} << "号码错误";
        QTest::newRow("wide-digit number") << QStringList{"/gpaddsj.asp", "sn", "１３８００１３８０００"} << "号码错误";
    }

    void badValuesAreRefusedAndStoreNothing()
    {
        QFETCH(QStringList, form);
        QFETCH(QString, payload);
        CompanionStore store;
        QVERIFY(openFresh(store));
        QCOMPARE(submit(store, "/gpycf.asp", {"sn", kPhone, "ycf", "1"}).payload, QStringLiteral("设置成功"));
        const QString path = form.takeFirst();
        const server::FormReply reply = submit(store, path, form);
        QCOMPARE(reply.payload, payload);
        QCOMPARE(reply.status, 200);
        const server::MirroredConfig c = store.config(kPhone);
        QVERIFY(c.ycf == "1" && c.table1.isEmpty() && c.table2.isEmpty() && c.table3.isEmpty());
        QVERIFY(store.registeredNumbers().isEmpty());
    }

    void badBoardPostsStoreNothing()
    {
        CompanionStore store;
        QVERIFY(openFresh(store));
        const QList<QPair<QStringList, QString>> cases{
            {{"gpdm", "60000a", "gpmc", "浦发银行", "tjly", "理由"}, "gpdm"},
            {{"gpdm", "600000", "gpmc", QString(21, u'名'), "tjly", "理由"}, "gpmc"},
            {{"gpdm", "600000", "gpmc", "浦发😀", "tjly", "理由"}, "gpmc"},
            {{"gpdm", "600000", "gpmc", "浦发银行", "tjly", QString(61, u'长')}, "tjly"},
            {{"gpdm", "600000", "gpmc", "浦发银行", "tjly", "第一行\r\n第二行"}, "tjly"},
            {{"gpdm", "600000", "gpmc", "浦发银行", "tjly", "   "}, "tjly"},
        };
        for (const auto& [form, field] : cases)
            QCOMPARE(postBoard(store, "10.0.0.1", form).payload, server::companion::badFieldPayload(field));
        QCOMPARE(store.recommendationCount(), 0);
        // Sixty characters and twenty are still fine, and the refusals did not count for the day.
        const QStringList longest{"gpdm", "600000", "gpmc", QString(20, u'名'), "tjly", QString(60, u'长')};
        QCOMPARE(postBoard(store, "10.0.0.1", longest).payload, server::recommend::kPostAccepted);
        QCOMPARE(postBoard(store, "10.0.0.1", longest).payload, server::recommend::kPostAccepted);
        QCOMPARE(postBoard(store, "10.0.0.1", longest).payload, server::recommend::overLimit(2));
    }

    void aTableHoldsAtMostAHundredRowsPerNumber()
    {
        CompanionStore store;
        QVERIFY(openFresh(store));
        for (int i = 0; i < CompanionStore::kMaxRowsPerTable; ++i)
            QVERIFY(store.addRow(3, kPhone, {"5", QStringLiteral("%1").arg(600000 + i), "股"}));
        const server::FormReply full =
            submit(store, "/gpadd3.asp", {"sn", kPhone, "sjjg", "5", "gpdm", "000001", "gpmc", "平安银行"});
        QCOMPARE(full.payload, server::companion::kTableFull);
        QCOMPARE(store.appendRow(3, kPhone, {"5", "000001", "x"}), CompanionStore::RowAdd::TableFull);
        QCOMPARE(store.config(kPhone).table3.size(), CompanionStore::kMaxRowsPerTable);
        // Other tables and other numbers have their own room; a cleared table starts again.
        QVERIFY(store.addRow(1, kPhone, {"平安银行", "000001"}));
        QVERIFY(store.addRow(3, kOtherPhone, {"5", "000001", "平安银行"}));
        QCOMPARE(submit(store, "/gpdel3.asp", {"sn", kPhone}).payload, server::companion::kRowsDeleted);
        QCOMPARE(submit(store, "/gpadd3.asp", {"sn", kPhone, "sjjg", "5", "gpdm", "000001", "gpmc", "平安银行"}).payload,
                 server::companion::kRowAdded);
        QCOMPARE(store.config(kPhone).table3.size(), 1);
    }

    void aNewerDatabaseIsRefusedUntouched()
    {
        const QString message = QStringLiteral("has schema version %1; this program knows up to %2")
                                    .arg(CompanionStore::kSchemaVersion + 1)
                                    .arg(CompanionStore::kSchemaVersion);
        const QStringList newer{
            "CREATE TABLE schema_version (id INTEGER PRIMARY KEY, version INTEGER NOT NULL)",
            QStringLiteral("INSERT INTO schema_version VALUES (1, %1)").arg(CompanionStore::kSchemaVersion + 1),
            "CREATE TABLE registrations (sn TEXT)"};
        CompanionStore store;
        QString error;
        if (backend_ == Backend::SQLite) {
            const QString file = dir_.filePath("newer.db");
            QVERIFY(rawSqlite(file, newer));
            const QByteArray before = fileBytes(file);
            QVERIFY(!store.open(file, &error));
            QVERIFY2(error.contains(message) && error.contains(file), qPrintable(error));
            QVERIFY(!store.isOpen());
            QCOMPARE(fileBytes(file), before);
            QVERIFY(!QFile::exists(file + "-wal") || QFileInfo(file + "-wal").size() == 0);
        } else {
            const QString url = cluster_->createDatabase();
            const QString name = QUrl(url).path().mid(1);
            QSqlDatabase db = QSqlDatabase::addDatabase("QPSQL", "newer");
            db.setHostName(cluster_->socketDir());
            db.setPort(cluster_->port());
            db.setUserName(cluster_->user());
            db.setDatabaseName(name);
            QVERIFY(db.open());
            QSqlQuery q(db);
            for (const QString& s : newer)
                QVERIFY2(q.exec(s), qPrintable(q.lastError().text()));
            QVERIFY(!store.open(url, &error));
            QVERIFY2(error.contains(message), qPrintable(error));
            QStringList tables = db.tables();
            tables.sort();
            QCOMPARE(tables, QStringList({"registrations", "schema_version"}));
            QVERIFY(q.exec("SELECT version FROM schema_version") && q.next());
            QCOMPARE(q.value(0).toInt(), CompanionStore::kSchemaVersion + 1);
            q = QSqlQuery();
            db.close();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase("newer");
        }
    }

    void addressesThatAreNoDatabase()
    {
        if (backend_ != Backend::SQLite)
            QSKIP("nothing of the database kind");
        CompanionStore store;
        QString error;
        QVERIFY(!store.open("postgresql://u@localhost:1/", &error) && error.contains("no database name"));
        QVERIFY(!store.open("sqlite:", &error) && error.contains("no file name"));
        QVERIFY(!store.open(dir_.filePath("missing/folder/c.db"), &error) && !error.isEmpty());
        // A database that does not answer: refused at open, with the password left out.
        QVERIFY(!store.open("postgresql://u:secret@127.0.0.1:1/db", &error));
        QVERIFY2(!error.contains("secret") && error.contains("127.0.0.1"), qPrintable(error));
        QCOMPARE(store.registerNumber(kPhone), CompanionStore::Registration::Failed);
        QVERIFY(!store.tryLead("phone"));
    }

    void theFirstServersTablesAreUpgradedInPlace()
    {
        if (backend_ != Backend::SQLite)
            QSKIP("the first server's tables were only ever SQLite files");
        const QString file = dir_.filePath("first.db");
        QStringList statements = kFirstSchema;
        statements << QStringLiteral("INSERT INTO registrations (sn, registered_at) VALUES ('%1', 5)").arg(kPhone)
                   << QStringLiteral("INSERT INTO switches VALUES ('%1', '1')").arg(kPhone)
                   << QStringLiteral("INSERT INTO open_close_alerts (sn, gpmc, gpdm) VALUES ('%1', '平安银行', '000001')")
                          .arg(kPhone)
                   << QStringLiteral("INSERT INTO broadcasts (sn, sjjg, gpdm, gpmc) VALUES ('%1', '15', '600036', '招商银行')")
                          .arg(kPhone)
                   << "INSERT INTO recommendations (address, code, name, reason, posted_at, day) VALUES"
                      " ('10.0.0.1', '600000', '浦发银行', '一', 1, '2026-12-9'),"
                      " ('10.0.0.1', '600000', '浦发银行', '二', 2, '2026-12-9')"
                   << "INSERT INTO online_clients VALUES ('10.0.0.9', 1000)"
                   << "INSERT INTO phone_outbox VALUES ('k', 'pushplus', '13800138000', 't', 'b', 50, 'pending')";
        for (int i = 1; i < CompanionStore::kMaxRowsPerTable; ++i)
            statements << QStringLiteral("INSERT INTO trade_alerts (sn, zh, ddcj, ddmm, zdf, gpmc, gpdm) VALUES"
                                         " ('%1', '1000', '', '', '', '股', '%2')")
                              .arg(kPhone)
                              .arg(600000 + i);
        QVERIFY(rawSqlite(file, statements));

        {
            CompanionStore store;
            QString error;
            QVERIFY2(store.open(file, &error), qPrintable(error));
            const server::MirroredConfig c = store.config(kPhone);
            QVERIFY(c.registered && c.ycf == "1");
            QCOMPARE(c.table1, (Rows{{"平安银行", "000001"}}));
            QCOMPARE(c.table3, (Rows{{"15", "600036", "招商银行"}}));
            QCOMPARE(store.recommendations(-1).size(), 2);
            QCOMPARE(store.clientsSince(0), 1);
            QCOMPARE(store.pendingAlerts(0).size(), 1);
            // The counts carried over: the address has posted twice that day, and the table
            // has room for one more row.
            QCOMPARE(store.addRecommendation({"10.0.0.1", "600000", "浦发银行", "三", 3}, "2026-12-9", 2),
                     CompanionStore::Post::OverLimit);
            QVERIFY(store.addRow(2, kPhone, {"1000", "", "", "", "股", "000001"}));
            QCOMPARE(store.appendRow(2, kPhone, {"1000", "", "", "", "股", "000002"}), CompanionStore::RowAdd::TableFull);
            QVERIFY(store.claimAlert({"k2", "pushplus", kPhone, "t", "b", 60}));
            QCOMPARE(store.pendingAlerts(0).size(), 2);
        }
        // The version row is written, and a second open finds nothing to do.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "check");
        db.setDatabaseName(file);
        QVERIFY(db.open());
        {
            QSqlQuery q(db);
            QVERIFY(q.exec("SELECT id, version FROM schema_version") && q.next());
            QCOMPARE(q.value(1).toInt(), CompanionStore::kSchemaVersion);
            QVERIFY(!q.next());
            QVERIFY(q.exec("PRAGMA journal_mode") && q.next());
            QCOMPARE(q.value(0).toString(), QStringLiteral("wal"));
        }
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase("check");
        CompanionStore again;
        QVERIFY(again.open("sqlite:" + file));
        QCOMPARE(again.config(kPhone).table2.size(), CompanionStore::kMaxRowsPerTable);
    }
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int failed = 0;
    for (const Backend backend : {Backend::SQLite, Backend::PostgreSQL}) {
        TestCompanionStore test(backend);
        qInfo("---- on %s", backend == Backend::SQLite ? "SQLite" : "PostgreSQL");
        failed += QTest::qExec(&test, argc, argv);
    }
    return failed;
}

#include "test_companion_store.moc"
