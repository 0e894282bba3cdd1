// The companion server's own records, kept in a database so they outlive a restart: registered phone
// numbers with their alert switch, the three alert tables the client mirrors, when each client
// address was last seen, and the shared stock-recommendation board.
//
// The database is an SQLite file or a PostgreSQL database; several server processes may share
// either. Every call is one transaction: it happens whole or not at all. A call that cannot reach
// the database fails (false, Failed, or *ok set to false) and the next call connects again.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>

class QSqlQuery;

namespace server {

// What the companion server holds for one phone number, as the client mirrored it.
struct MirroredConfig {
    bool registered = false;   // /gpaddsj.asp accepted the number
    QString ycf;               // alerts go to the phone: "1", "0", or empty when never set
    QList<QStringList> table1;   // opening/closing price alerts: {gpmc, gpdm}
    QList<QStringList> table2;   // trading alerts: {zh, ddcj, ddmm, zdf, gpmc, gpdm}
    QList<QStringList> table3;   // broadcasts: {sjjg, gpdm, gpmc}
};

// One post on the recommendation board.
struct StoredRecommendation {
    QString address;   // the poster's address, as the server saw it
    QString code;
    QString name;
    QString reason;
    qint64 postedMsecs = 0;   // sandbox clock, milliseconds since the epoch
};

// One alert in the phone alerts' outbox, for one channel.
struct OutboxAlert {
    QString key;
    QString channel;
    QString sn;
    QString title;
    QString body;
    qint64 claimedMsecs = 0;   // real time
};

class CompanionStore {
public:
    // The mirrored tables: 1 opening/closing price alerts, 2 trading alerts, 3 broadcasts.
    static constexpr int kTables = 3;
    // Rows one phone number may keep in each table.
    static constexpr int kMaxRowsPerTable = 100;
    static constexpr int kMaxNameLength = 20;     // gpmc
    static constexpr int kMaxReasonLength = 60;   // tjly
    // The layout of the tables this program reads and writes; see the upgrades in store.cpp.
    static constexpr int kSchemaVersion = 3;

    // The form fields each table keeps, in the order mirroredConfig() returns them.
    static QStringList tableFields(int table);
    // Whether `value` may be stored as the form field `field`: text GBK can hold, without control
    // characters, and of the field's form (sn 11 digits, gpdm 6 digits, gpmc at most 20
    // characters, tjly at most 60, ycf 0 or 1, the numbers of the alert tables). Other fields only
    // need to be such text.
    static bool acceptsValue(const QString& field, const QString& value);

    enum class Backend { None, SQLite, PostgreSQL };

    CompanionStore();
    ~CompanionStore();
    CompanionStore(const CompanionStore&) = delete;
    CompanionStore& operator=(const CompanionStore&) = delete;

    // Opens the database and brings its tables up to kSchemaVersion: "sqlite:PATH" or a plain path
    // (an SQLite file, made when missing), or "postgresql://user:password@host:port/name" (a Unix
    // socket folder may be given as "?host=/dir"). A database of a newer version is refused and
    // left as it was.
    bool open(const QString& database, QString* error = nullptr);
    void close();
    // Opened and not closed; says nothing of whether the database answers right now.
    bool isOpen() const;
    Backend backend() const;

    enum class Registration { Added, Exists, Failed };
    Registration registerNumber(const QString& sn);
    // Stores the alert switch ("1" or "0") of `sn`, remembering the number if it is new.
    bool setSwitch(const QString& sn, const QString& ycf);
    // Deletes every row of `table` (1 to 3) that belongs to `sn`.
    bool clearRows(int table, const QString& sn);

    enum class RowAdd { Added, TableFull, Refused, Failed };
    // Appends one row to `table`; `values` follow tableFields(table). TableFull when `sn` already
    // has kMaxRowsPerTable rows there; Refused when a value is not acceptsValue() (its field goes
    // to *badField). Nothing is stored unless Added.
    RowAdd appendRow(int table, const QString& sn, const QStringList& values, QString* badField = nullptr);
    bool addRow(int table, const QString& sn, const QStringList& values);   // appendRow() == Added

    // Reads give what they could; *ok tells a failed read from an empty answer.
    MirroredConfig config(const QString& sn, bool* ok = nullptr) const;
    QStringList registeredNumbers(bool* ok = nullptr) const;

    // `address` was seen at `msecs` (milliseconds since the epoch); an earlier time never
    // replaces a later one.
    bool clientSeen(const QString& address, qint64 msecs);
    // Forgets clients last seen before `cutoffMsecs` and counts the rest.
    int clientsSince(qint64 cutoffMsecs, bool* ok = nullptr);

    enum class Post { Added, OverLimit, Refused, Failed };
    // Adds a recommendation unless `address` already posted `perDay` times on `day` (the date
    // text of the posting time). The day's count is a row of its own, raised and checked in the
    // transaction that inserts, so servers sharing one database keep the limit together. Refused
    // when the code, name or reason is not acceptsValue() as gpdm, gpmc or tjly.
    Post addRecommendation(const StoredRecommendation& r, const QString& day, int perDay);
    // Newest first; all of them when `limit` is negative.
    QList<StoredRecommendation> recommendations(int limit, bool* ok = nullptr) const;
    int recommendationCount(bool* ok = nullptr) const;

    // Phone alerts. Claims an alert for its channel before it is sent: true the first time, false
    // once claimed (by this run, an earlier one or another sender), so an alert goes out on a
    // channel once. A claimed alert is pending until settled as sent or dropped.
    bool claimAlert(const OutboxAlert& alert);
    bool settleAlert(const QString& key, const QString& channel, bool sent);
    // The alerts claimed from `sinceMsecs` on and not settled: what a stop interrupted.
    QList<OutboxAlert> pendingAlerts(qint64 sinceMsecs, bool* ok = nullptr) const;
    // Takes up to `limit` (all when negative) of those pending alerts for this instance to send:
    // they are marked taken in the same transaction, so no other instance gets them, and stay
    // unsettled until settleAlert(). On PostgreSQL rows another instance is taking are skipped,
    // not waited for.
    QList<OutboxAlert> takePending(qint64 sinceMsecs, int limit = -1, bool* ok = nullptr);
    // Records one try to send an alert of `sn`: its outcome ("sent", "retry", "dropped") and the
    // service's own code.
    bool recordAttempt(const QString& sn, const QString& channel, const QString& key, qint64 msecs,
                       const QString& outcome, const QString& code);
    int attemptCount(const QString& sn, bool* ok = nullptr) const;
    // Forgets what the phone alerts no longer need, so a server that runs for months does not grow
    // without end: alerts claimed over a week before `nowMsecs` (their keys carry their day, so
    // none is decided again, and an unsettled one was given up long before), tries made over 30
    // days before, and binding codes expired over a day before. False when the store could not
    // be written.
    bool forgetOldAlertHistory(qint64 nowMsecs);

    // One instance among those sharing the database leads `name` (e.g. sending phone alerts).
    // On PostgreSQL a session advisory lock: held until releaseLead(), close() or the loss of the
    // connection, so a dead instance's lead passes on; asking again while leading stays true.
    // On SQLite always true.
    bool tryLead(const QString& name);
    void releaseLead(const QString& name);

private:
    enum class Step { Commit, Rollback, Fail };
    // Runs `work` in one transaction (on SQLite a writing one takes the write lock at once):
    // committed on Commit, rolled back otherwise. False when the database could not be reached,
    // a statement failed (`work` returned Fail) or the commit failed.
    bool transact(bool write, const std::function<Step(QSqlQuery&)>& work) const;
    bool ensureConnected() const;
    bool connectNow(QString* error) const;
    void disconnect() const;

    QString database_;                 // as given to open(); empty while closed
    Backend backend_ = Backend::None;
    mutable QString connection_;       // the Qt connection's name; empty while not connected
    mutable bool suspect_ = false;     // a call failed: check the connection before the next one
    mutable QSet<QString> leads_;      // held on the current connection
    mutable int depth_ = 0;            // inside inTransaction(): calls use savepoints

public:
    // One try to send a phone alert, as recordAttempt() kept it.
    struct Attempt {
        QString channel;
        QString key;
        qint64 msecs = 0;   // real time
        QString outcome;
        QString code;
    };
    // The last `limit` tries for `sn`, newest first.
    QList<Attempt> attempts(const QString& sn, int limit) const;

    // ---- Push channels bound from the binding page, their confirmation codes, and the bulk reads
    // ---- the phone alerts' tick makes (tables of schema version 3).
public:
    struct PhoneBinding {
        QString sn;
        QString channel;   // "pushplus", ..., "telegram", or "email"
        QString value;     // as the channels file writes it after "name="
    };
    // A confirmation code waiting for its number: what it will do once given back.
    struct PhoneCode {
        qint64 id = 0;
        QString sn;
        QString action;   // "bind" or "unbind"
        QString channel;
        QString value;
        QByteArray salt;
        QByteArray hash;   // SHA-256 of salt, number and code
        qint64 expiresMsecs = 0;
        int wrong = 0;
    };
    enum class CodeCheck { Bound, Unbound, Wrong, Spent, None, Failed };

    // Every binding made on the page, or those of one number; in the order they were made.
    QList<PhoneBinding> phoneBindings(const QString& sn = QString()) const;
    // Changes whenever a binding is added or removed (a count and a sum of never-reused ids).
    QString phoneBindingsStamp() const;
    bool addPhoneBinding(const PhoneBinding& binding, qint64 msecs);

    // Codes sent to `sn` since `sinceMsecs`, spent or not (the hourly limit counts them all).
    int phoneCodesSince(const QString& sn, qint64 sinceMsecs) const;
    // Stores a new code for its number; any earlier open code of that number is void from then.
    bool addPhoneCode(const PhoneCode& code, qint64 msecs);
    // Checks `code` against the number's open code at `nowMsecs` and, when right, binds or unbinds
    // in the same transaction. A wrong code counts; the `maxWrong`-th wrong one voids it.
    CodeCheck checkPhoneCode(const QString& sn, const QString& code, qint64 nowMsecs, int maxWrong,
                             int* wrongLeft = nullptr);
    static QByteArray phoneCodeHash(const QByteArray& salt, const QString& sn, const QString& code);

    // For each number registered with its phone switch on (of `only`, when given), a stamp of its
    // three mirrored tables that changes whenever one of their rows is added or removed.
    QHash<QString, QString> phoneMirrorStamps(const QStringList& only = {}) const;
    // The numbers whose registration, switch or mirrored rows changed after `*cursor`, which moves
    // on past them. A negative cursor is set to now, with nothing returned; it is set negative
    // again when the changes after it are no longer all kept (read everything again then).
    QStringList phoneMirrorChanges(qint64* cursor);
    // The mirrored tables of `sns` (registered or not), read table by table rather than number by
    // number.
    QHash<QString, MirroredConfig> mirroredConfigs(const QStringList& sns) const;

    // Outbox states around a send: the alerts of one message on one channel are being handed to
    // the service ("sending") or are waiting for another try ("pending").
    bool markAlerts(const QStringList& keys, const QString& channel, const QString& state);
    // Alerts a stopped run left "sending": the service may have taken them, so they are settled as
    // dropped rather than sent a second time. Returns how many.
    int dropInterruptedAlerts();
    // Runs `work` as one transaction, so its many small writes cost one commit; inside another
    // transaction it runs as part of that one.
    bool inTransaction(const std::function<void()>& work);

private:
    bool bindingTables() const;
    QHash<QString, QString> phoneMirrorStampsOf(const QStringList& sns) const;
};

} // namespace server
