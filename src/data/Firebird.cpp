// The Firebird access layer over libfbclient's object interface.
//
// One attachment per Connection, opened once and kept. Every statement gets
// its own read-committed transaction: prepared, run, every result row read
// into memory, committed. A failure rolls that transaction back and raises
// DatabaseError with the client's formatted error text.
//
// Every handle of the client has an owner here: a handle that its normal
// path does not end (commit, free, close, detach) is given back by its owner
// when a failure leaves the scope, so there is one way out.
#include "data/Firebird.h"

#include <firebird/Interface.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/Text.h"

namespace gustel::db {

using namespace Firebird;

namespace {

// A value of type T at p, which need not be aligned for T.
template <class T>
T load(const unsigned char* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

IMaster* master() {
    static IMaster* m = fb_get_master_interface();
    return m;
}

// A status of the client, disposed with its owner. ThrowingStatus: a call
// that fails throws FbException; QuietStatus: the caller reads its state.
template <class Wrapper>
class OwnedStatus : public Wrapper {
public:
    OwnedStatus() : Wrapper(master()->getStatus()) {}
    ~OwnedStatus() { this->dispose(); }
    OwnedStatus(const OwnedStatus&) = delete;
    OwnedStatus& operator=(const OwnedStatus&) = delete;
};
using ThrowingStatus = OwnedStatus<ThrowStatusWrapper>;
using QuietStatus = OwnedStatus<CheckStatusWrapper>;

// What an owner does with a handle that is still open when it goes.
struct Release {
    template <class T>
    void operator()(T* handle) const {
        handle->release();
    }
};
struct Dispose {
    template <class T>
    void operator()(T* handle) const {
        handle->dispose();
    }
};
struct RollBack {
    void operator()(ITransaction* tra) const {
        QuietStatus status;
        tra->rollback(&status);
        if (status.getState() & IStatus::STATE_ERRORS) tra->release();
    }
};
struct Detach {
    void operator()(IAttachment* att) const {
        QuietStatus status;
        att->detach(&status);
        if (status.getState() & IStatus::STATE_ERRORS) att->release();
    }
};

using ProviderHandle = std::unique_ptr<IProvider, Release>;
using DpbHandle = std::unique_ptr<IXpbBuilder, Dispose>;
using TransactionHandle = std::unique_ptr<ITransaction, RollBack>;
using StatementHandle = std::unique_ptr<IStatement, Release>;
using MetadataHandle = std::unique_ptr<IMessageMetadata, Release>;
using CursorHandle = std::unique_ptr<IResultSet, Release>;
using BlobHandle = std::unique_ptr<IBlob, Release>;

// The call that ended the handle (commit, free, close) gave it back too:
// the owner lets go of it.
template <class Handle>
void ended(Handle& handle) {
    static_cast<void>(handle.release());
}

// Read-committed, record versions, wait on locks for at most
// kLockTimeoutSeconds (a row another program holds longer fails the
// statement as an update conflict). Reading statements
// run read-only, which the server handles at about half the cost.
constexpr unsigned char kLockTimeoutSeconds = 10;
using Tpb = std::array<unsigned char, 8>;
const Tpb kWriteTpb = {isc_tpb_version3,
                                   isc_tpb_write,
                                   isc_tpb_read_committed,
                                   isc_tpb_rec_version,
                                   isc_tpb_wait,
                                   isc_tpb_lock_timeout,
                                   1,
                                   kLockTimeoutSeconds};
const Tpb kReadTpb = {isc_tpb_version3,
                                  isc_tpb_read,
                                  isc_tpb_read_committed,
                                  isc_tpb_rec_version,
                                  isc_tpb_wait,
                                  isc_tpb_lock_timeout,
                                  1,
                                  kLockTimeoutSeconds};

std::string formatStatus(const IStatus* status) {
    char buf[4096];
    unsigned n = master()->getUtilInterface()->formatStatus(buf, sizeof buf, const_cast<IStatus*>(status));
    std::string s(buf, std::min<size_t>(n, std::strlen(buf)));
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
}

// True when the error says the attachment itself is gone (server stopped,
// network down, connection killed): the next use then attaches again.
bool connectionLost(const IStatus* status) {
    const intptr_t* v = const_cast<IStatus*>(status)->getErrors();
    for (; v && v[0] != isc_arg_end; v += 2) {
        if (v[0] != isc_arg_gds) continue;
        switch (v[1]) {
            case isc_network_error:
            case isc_net_read_err:
            case isc_net_write_err:
            case isc_lost_db_connection:
            case isc_att_shutdown:
            case isc_shutdown:
            case isc_bad_db_handle: return true;
            default: break;
        }
    }
    return false;
}

// The SQLSTATE of an error, "" when it has none.
std::string sqlState(const IStatus* status) {
    char state[FB_SQLSTATE_SIZE] = {};
    fb_sqlstate(state, reinterpret_cast<const ISC_STATUS*>(const_cast<IStatus*>(status)->getErrors()));
    return state;
}

std::string upper(const std::string& s) { return text::upperAscii(s); }


// A connection whose call to the server may be cut from outside.
class Watched {
public:
    virtual ~Watched() = default;
    // Cuts the call running since `since` if it still runs (the attachment's
    // socket is closed: the call fails at once as a lost connection).
    virtual void cutIfStill(std::chrono::steady_clock::time_point since) = 0;
    // When the running call began, or nothing; and its limit.
    virtual std::optional<std::chrono::steady_clock::time_point> callSince() const = 0;
    virtual std::chrono::milliseconds callLimit() const = 0;
};

// Looks at every connection's running call a few times a second and cuts a
// call that has run past its limit: a server that stops answering (a pulled
// cable, a frozen computer) never keeps a caller waiting longer than that.
// Made at the first connection and kept until the process ends (never
// destroyed: a connection may outlive any static object).
class CallWatch {
public:
    static CallWatch& instance() {
        static CallWatch* watch = new CallWatch;
        return *watch;
    }
    void add(Watched* w) {
        std::lock_guard lock(mutex_);
        watched_.push_back(w);
        if (!thread_.joinable()) thread_ = std::thread([this] { loop(); });
    }
    void remove(Watched* w) {
        std::lock_guard lock(mutex_);
        watched_.erase(std::remove(watched_.begin(), watched_.end(), w), watched_.end());
    }

private:
    static constexpr std::chrono::milliseconds kLook{100};
    [[noreturn]] void loop() {
        for (;;) {
            std::this_thread::sleep_for(kLook);
            const auto now = std::chrono::steady_clock::now();
            std::lock_guard lock(mutex_);  // a connection is not removed while it is cut
            for (Watched* w : watched_) {
                const auto since = w->callSince();
                if (since && now - *since > w->callLimit()) w->cutIfStill(*since);
            }
        }
    }
    std::mutex mutex_;
    std::vector<Watched*> watched_;
    std::thread thread_;
};

}  // namespace

// ---------------------------------------------------------------------------
// Connection

struct Connection::Impl : Watched {
    Impl() { CallWatch::instance().add(this); }
    ~Impl() override {
        if (prober.joinable()) prober.join();
        CallWatch::instance().remove(this);
    }
    // The look that tells whether the server answers (check): its thread,
    // whether it runs, what it found. While it runs past the caller's wait,
    // the connection is held: every use fails at once with heldText.
    std::thread prober;
    std::mutex probeMutex;
    std::condition_variable probeEnded;
    bool probing = false;
    std::optional<std::string> probeError;
    std::atomic<bool> held{false};
    std::string heldText;  // under probeMutex
    // Its transactions' options: the lock wait's last byte is settable.
    Tpb writeTpb = kWriteTpb, readTpb = kReadTpb;
    void attachNow();
    std::string databaseText, user, password;
    RegionalSettings regional;
    // Set and cleared under attMutex, which the watch holds while it cuts.
    std::unique_ptr<IAttachment, Detach> att;
    mutable std::mutex attMutex;
    void setAttachment(IAttachment* a) {
        std::lock_guard lock(attMutex);
        att.reset(a);  // none before: attach() runs only without one
    }

    // The call to the server running now (its start, 0 for none), how many
    // calls are nested in it, and whether the watch cut it.
    std::atomic<std::chrono::steady_clock::rep> callStarted{0};
    int callDepth = 0;
    std::atomic<std::chrono::milliseconds::rep> limitMs{kDefaultCallLimit.count()};
    std::atomic<bool> cut{false};
    int connectTimeoutSeconds = kDefaultConnectTimeoutSeconds;
    static constexpr std::chrono::milliseconds kDefaultCallLimit{15000};
    static constexpr int kDefaultConnectTimeoutSeconds = 10;
    // Marks a call to the server for the watch while it lives.
    struct Watching {
        Impl& c;
        explicit Watching(Impl& c) : c(c) {
            if (c.callDepth++ == 0) {
                c.cut = false;
                c.callStarted = std::chrono::steady_clock::now().time_since_epoch().count();
            }
        }
        ~Watching() {
            if (--c.callDepth == 0) {
                std::lock_guard lock(c.attMutex);
                c.callStarted = 0;
            }
        }
        Watching(const Watching&) = delete;
        Watching& operator=(const Watching&) = delete;
    };
    std::optional<std::chrono::steady_clock::time_point> callSince() const override {
        const auto started = callStarted.load();
        if (!started) return std::nullopt;
        return std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(started));
    }
    std::chrono::milliseconds callLimit() const override { return std::chrono::milliseconds(limitMs.load()); }
    void cutIfStill(std::chrono::steady_clock::time_point since) override {
        std::lock_guard lock(attMutex);
        if (callStarted.load() != since.time_since_epoch().count() || !att || cut) return;
        cut = true;
        QuietStatus status;
        att->cancelOperation(&status, fb_cancel_abort);
    }
    // The error text of a call, saying so when the watch cut it (the
    // connection is then lost).
    std::string explained(std::string text, bool& lost) {
        if (!cut.exchange(false)) return text;
        lost = true;
        return "O servidor n\xE3o respondeu em " + std::to_string((callLimit().count() + 999) / 1000) +
               " s; a conex\xE3o foi fechada e ser\xE1 aberta de novo (" + text + ")";
    }
    TransactionHandle group;  // the open Transaction's, until committed or lost
    bool groupOpen = false;   // a Transaction object is open on this connection
    long statements = 0;
    std::chrono::steady_clock::duration longestCommit{};
    // The longest a statement held its caller, and its text (benchmarks).
    std::chrono::steady_clock::duration longestStatement{};
    std::string longestStatementText;
    // Runs body, a statement (what), keeping the longest.
    template <typename Body>
    void timed(const std::string& what, Body body) {
        const auto started = std::chrono::steady_clock::now();
        body();
        const auto held = std::chrono::steady_clock::now() - started;
        if (held > longestStatement) {
            longestStatement = held;
            longestStatementText = what.substr(0, 80);
        }
    }

    struct Result {
        std::vector<std::string> columns;
        std::vector<std::vector<Field>> rows;
        // When set, each row goes to it as it is read and rows stays empty.
        std::function<void(const std::vector<Field>&)> each;
    };

    // The statement the open Transaction runs again and again (queryRepeated):
    // prepared once, freed when the Transaction ends.
    std::string repeatedText;
    StatementHandle repeated;

    void attach();
    // Runs call, a use of the server, under the watch that cuts it past
    // the call limit.
    template <typename Call>
    void watched(Call&& call) {
        Watching watching(*this);
        call();
    }
    // Commits t, keeping how long the server took at most. Even a reading
    // transaction's commit now and then waits on the server.
    template <typename Status>
    void commit(ITransaction* t, Status& status) {
        const auto started = std::chrono::steady_clock::now();
        watched([&] { t->commit(&status); });
        longestCommit = std::max(longestCommit, std::chrono::steady_clock::now() - started);
    }
    // Rolls back the open Transaction, if any, and detaches; each call
    // bounded by the watch.
    void detach() {
        Watching watching(*this);
        repeated.reset();
        repeatedText.clear();
        group.reset();
        if (!att) return;
        QuietStatus status;
        att->detach(&status);
        std::lock_guard lock(attMutex);
        IAttachment* gone = att.release();
        if (status.getState() & IStatus::STATE_ERRORS) gone->release();
    }
    void freeRepeated() {
        if (repeated) {
            Watching watching(*this);
            QuietStatus status;
            repeated->free(&status);
            if (status.getState() & IStatus::STATE_ERRORS)
                repeated.reset();
            else
                ended(repeated);
        }
        repeatedText.clear();
    }
    // Rolls back the open Transaction's work, bounded by the watch.
    void rollBackGroup() {
        Watching watching(*this);
        group.reset();
    }
    // Runs sql in a transaction of its own, or in the open Transaction's
    // when inGroup. With wantRows the statement must return rows and all of
    // them are read into result. With repeat (in the open Transaction only)
    // the statement stays prepared for the next run of the same text.
    void run(const std::string& sql, const Params& params, bool inGroup, bool wantRows, Result* result,
             bool repeat = false);
    // A write of the open Transaction returning one row of whole numbers.
    std::vector<int64_t> runReturning(const std::string& sql, const Params& params, size_t columns);

private:
    // Runs body, turning the server's errors into DatabaseError (and a lost
    // connection into a detached one).
    template <typename Body>
    void guarded(Result* result, Body body);
    void execute(const std::string& sql, const Params& params, bool inGroup, bool wantRows, Result* result,
                 bool repeat);
    std::vector<int64_t> executeReturning(const std::string& sql, const Params& params, size_t columns);
    // The input message of the parameters: its metadata and its buffer.
    MetadataHandle inputMessage(ITransaction* tra, const Params& params, std::vector<unsigned char>& buffer);
    ISC_QUAD writeBlob(ITransaction* tra, const std::string& bytes);
    void readRow(ITransaction* tra, IMessageMetadata* meta, const unsigned char* buffer, unsigned count,
                 const std::vector<std::string>& names, std::vector<Field>& row);
    std::string readBlob(ITransaction* tra, ISC_QUAD id);
};


void Connection::Impl::attach() {
    if (held) {
        std::lock_guard lock(probeMutex);
        throw DatabaseError(heldText, {}, true);
    }
    attachNow();
}

void Connection::Impl::attachNow() {
    if (att) return;
    try {
        ThrowingStatus status;
        ProviderHandle provider(master()->getDispatcher());
        DpbHandle dpb(master()->getUtilInterface()->getXpbBuilder(&status, IXpbBuilder::DPB, nullptr, 0));
        dpb->insertString(&status, isc_dpb_user_name, user.c_str());
        dpb->insertString(&status, isc_dpb_password, password.c_str());
        dpb->insertInt(&status, isc_dpb_sql_dialect, 3);
        // A plain path goes to the local server, never to an embedded
        // engine opening the file itself.
        dpb->insertString(&status, isc_dpb_config, "Providers=Remote,Loopback");
        // A server that does not answer fails the attach after this long.
        dpb->insertInt(&status, isc_dpb_connect_timeout, connectTimeoutSeconds);
        watched([&] {
            setAttachment(provider->attachDatabase(&status, databaseText.c_str(),
                                                   dpb->getBufferLength(&status), dpb->getBuffer(&status)));
        });
        afterAttach();
    } catch (const FbException& e) {
        throw DatabaseError(formatStatus(e.getStatus()), {}, true);  // no attachment
    }
}

std::string Connection::Impl::readBlob(ITransaction* tra, ISC_QUAD id) {
    ThrowingStatus status;
    BlobHandle blob(att->openBlob(&status, tra, &id, 0, nullptr));
    std::string out;
    char buf[16384];
    for (;;) {
        unsigned got = 0;
        int rc = blob->getSegment(&status, sizeof buf, buf, &got);
        if (rc == IStatus::RESULT_OK || rc == IStatus::RESULT_SEGMENT)
            out.append(buf, got);
        else
            break;
    }
    blob->close(&status);
    ended(blob);
    return out;
}

void Connection::Impl::readRow(ITransaction* tra, IMessageMetadata* meta, const unsigned char* buffer,
                               unsigned count, const std::vector<std::string>& names,
                               std::vector<Field>& row) {
    ThrowingStatus status;
    IUtil* util = master()->getUtilInterface();
    row.assign(count, Field());
    for (unsigned i = 0; i < count; ++i) {
        Field& f = row[i];
        f.name = names[i];
        f.regional = regional;
        const unsigned char* p = buffer + meta->getOffset(&status, i);
        if (load<short>(buffer + meta->getNullOffset(&status, i))) continue;  // stays Kind::Null
        f.null_ = false;
        switch (meta->getType(&status, i) & ~1u) {
            case SQL_VARYING:
                f.kind = Field::Kind::Text;
                f.text.assign(reinterpret_cast<const char*>(p) + sizeof(unsigned short),
                              load<unsigned short>(p));
                break;
            case SQL_TEXT:
                f.kind = Field::Kind::Text;
                f.text.assign(reinterpret_cast<const char*>(p), meta->getLength(&status, i));
                break;
            case SQL_SHORT:
                f.kind = Field::Kind::Integer;
                f.integer = load<int16_t>(p);
                f.scale = meta->getScale(&status, i);
                break;
            case SQL_LONG:
                f.kind = Field::Kind::Integer;
                f.integer = load<int32_t>(p);
                f.scale = meta->getScale(&status, i);
                break;
            case SQL_INT64:
                f.kind = Field::Kind::Integer;
                f.integer = load<int64_t>(p);
                f.scale = meta->getScale(&status, i);
                break;
            case SQL_FLOAT:
                f.kind = Field::Kind::Double;
                f.number = load<float>(p);
                break;
            case SQL_DOUBLE:
            case SQL_D_FLOAT:
                f.kind = Field::Kind::Double;
                f.number = load<double>(p);
                break;
            case SQL_BOOLEAN:
                f.kind = Field::Kind::Integer;
                f.integer = *p ? 1 : 0;
                break;
            case SQL_TYPE_DATE: {
                unsigned y, m, dd;
                util->decodeDate(load<ISC_DATE>(p), &y, &m, &dd);
                f.kind = Field::Kind::Date;
                f.year = int(y), f.month = int(m), f.day = int(dd);
                break;
            }
            case SQL_TYPE_TIME: {
                unsigned h, mi, s, frac;
                util->decodeTime(load<ISC_TIME>(p), &h, &mi, &s, &frac);
                f.kind = Field::Kind::Time;
                f.hour = int(h), f.minute = int(mi), f.second = int(s);
                break;
            }
            case SQL_TIMESTAMP: {
                const auto ts = load<ISC_TIMESTAMP>(p);
                unsigned y, m, dd, h, mi, s, frac;
                util->decodeDate(ts.timestamp_date, &y, &m, &dd);
                util->decodeTime(ts.timestamp_time, &h, &mi, &s, &frac);
                f.kind = Field::Kind::Timestamp;
                f.year = int(y), f.month = int(m), f.day = int(dd);
                f.hour = int(h), f.minute = int(mi), f.second = int(s);
                break;
            }
            case SQL_BLOB:
                f.kind = Field::Kind::Text;
                f.text = readBlob(tra, load<ISC_QUAD>(p));
                break;
            default:  // arrays and types this layer does not read
                f.kind = Field::Kind::Null;
                f.null_ = true;
                break;
        }
    }
}

void Connection::Impl::run(const std::string& sql, const Params& params, bool inGroup, bool wantRows,
                           Result* result, bool repeat) {
    // A statement of a Transaction whose connection was lost must not run
    // on its own: what it belongs to was rolled back.
    if (inGroup && !group) throw DatabaseError("The transaction was lost with the connection", {}, true);
    attach();
    ++statements;
    timed(sql, [&] {
        guarded(result, [&] {
            watched([&] { execute(sql, params, inGroup, wantRows, result, repeat && inGroup); });
        });
    });
}

std::vector<int64_t> Connection::Impl::runReturning(const std::string& sql, const Params& params,
                                                    size_t columns) {
    if (!group) throw DatabaseError("The transaction was lost with the connection", {}, true);
    ++statements;
    std::vector<int64_t> values;
    timed(sql, [&] {
        guarded(nullptr, [&] { watched([&] { values = executeReturning(sql, params, columns); }); });
    });
    return values;
}

template <typename Body>
void Connection::Impl::guarded(Result* result, Body body) {
    std::string text, state;
    bool lost = false;
    try {
        body();
        return;
    } catch (const FbException& e) {
        lost = connectionLost(e.getStatus());
        text = explained(formatStatus(e.getStatus()), lost);
        state = sqlState(e.getStatus());
    } catch (const std::exception& e) {
        text = explained(e.what(), lost);
    }
    // The statement's handles are given back and its own transaction rolled
    // back by now.
    if (result) {
        result->columns.clear();
        result->rows.clear();
    }
    if (lost) detach();
    throw DatabaseError(text, state, lost);
}

ISC_QUAD Connection::Impl::writeBlob(ITransaction* tra, const std::string& bytes) {
    ThrowingStatus status;
    ISC_QUAD id{};
    BlobHandle blob(att->createBlob(&status, tra, &id, 0, nullptr));
    constexpr size_t kSegment = 32768;
    for (size_t at = 0; at < bytes.size(); at += kSegment) {
        const size_t n = std::min(kSegment, bytes.size() - at);
        blob->putSegment(&status, static_cast<unsigned>(n), bytes.data() + at);
    }
    blob->close(&status);
    ended(blob);
    return id;
}

namespace {
std::atomic<bool> oneExchangeWrites{true};

// The longest text a parameter carries. A blob's bytes up to this length go
// as a text, made into the blob by the server in the same exchange; longer
// ones are written as a blob of their own first.
constexpr size_t kLongestText = 32765;
Param::Kind sentAs(const Param& p) {
    return p.kind == Param::Kind::Blob && p.text.size() <= kLongestText && oneExchangeWrites
               ? Param::Kind::Text
               : p.kind;
}
}  // namespace

MetadataHandle Connection::Impl::inputMessage(ITransaction* tra, const Params& params,
                                              std::vector<unsigned char>& buffer) {
    ThrowingStatus status;
    const auto count = static_cast<unsigned>(params.size());
    std::unique_ptr<IMetadataBuilder, Release> builder(master()->getMetadataBuilder(&status, count));
    for (unsigned i = 0; i < count; ++i) {
        const Param& p = params[i];
        switch (sentAs(p)) {
            case Param::Kind::Blob:
                builder->setType(&status, i, SQL_BLOB + 1);
                builder->setSubType(&status, i, 0);
                builder->setLength(&status, i, sizeof(ISC_QUAD));
                break;
            case Param::Kind::Text:
            case Param::Kind::Null:
                builder->setType(&status, i, SQL_VARYING + 1);
                builder->setLength(&status, i, static_cast<unsigned>(std::max<size_t>(p.text.size(), 1)));
                builder->setCharSet(&status, i, 0);
                break;
            case Param::Kind::Integer:
                builder->setType(&status, i, SQL_INT64 + 1);
                builder->setLength(&status, i, sizeof(int64_t));
                builder->setScale(&status, i, 0);
                break;
            case Param::Kind::Double:
                builder->setType(&status, i, SQL_DOUBLE + 1);
                builder->setLength(&status, i, sizeof(double));
                break;
        }
    }
    MetadataHandle meta(builder->getMetadata(&status));
    buffer.assign(meta->getMessageLength(&status), 0);
    for (unsigned i = 0; i < count; ++i) {
        const Param& p = params[i];
        unsigned char* at = buffer.data() + meta->getOffset(&status, i);
        const short isNull = p.kind == Param::Kind::Null ? -1 : 0;
        std::memcpy(buffer.data() + meta->getNullOffset(&status, i), &isNull, sizeof isNull);
        switch (sentAs(p)) {
            case Param::Kind::Null: break;
            case Param::Kind::Blob: {
                const ISC_QUAD id = writeBlob(tra, p.text);
                std::memcpy(at, &id, sizeof id);
                break;
            }
            case Param::Kind::Text: {
                const auto n = static_cast<unsigned short>(p.text.size());
                if (p.text.size() > kLongestText)
                    throw DatabaseError("Text parameter too long for a statement");
                std::memcpy(at, &n, sizeof n);
                std::memcpy(at + sizeof n, p.text.data(), p.text.size());
                break;
            }
            case Param::Kind::Integer: std::memcpy(at, &p.integer, sizeof p.integer); break;
            case Param::Kind::Double: std::memcpy(at, &p.number, sizeof p.number); break;
        }
    }
    return meta;
}

namespace {
// Whether a statement is an insert, update or delete that returns nothing:
// such a statement can be prepared and run in one exchange.
bool plainWrite(const std::string& sql) {
    const std::string upper = text::upperAscii(sql);
    const size_t at = upper.find_first_not_of(" \t\r\n");
    if (at == std::string::npos) return false;
    const size_t end = upper.find_first_of(" \t\r\n(", at);
    const std::string first = upper.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (first != "INSERT" && first != "UPDATE" && first != "DELETE") return false;
    return upper.find("RETURNING") == std::string::npos;
}
}  // namespace

void setOneExchangeWrites(bool on) { oneExchangeWrites = on; }

void Connection::Impl::execute(const std::string& sql, const Params& params, bool inGroup, bool wantRows,
                               Result* result, bool repeat) {
    ThrowingStatus status;
    TransactionHandle own;  // the statement's own transaction, outside a Transaction
    if (!inGroup)
        own.reset(wantRows && params.empty() ? att->startTransaction(&status, readTpb.size(), readTpb.data())
                                             : att->startTransaction(&status, writeTpb.size(), writeTpb.data()));
    ITransaction* tra = inGroup ? group.get() : own.get();
    if (!wantRows && oneExchangeWrites && plainWrite(sql)) {
        // Prepared and run in one exchange with the server.
        std::vector<unsigned char> input;
        MetadataHandle inMeta;
        if (!params.empty()) inMeta = inputMessage(tra, params, input);
        att->execute(&status, tra, static_cast<unsigned>(sql.size()), sql.data(), 3, inMeta.get(),
                     input.empty() ? nullptr : input.data(), nullptr, nullptr);
        if (own) {
            commit(own.get(), status);
            ended(own);
        }
        return;
    }
    // The statement goes with its length: a NUL byte inside is no end.
    StatementHandle prepared;
    IStatement* stmt = repeat && repeated && repeatedText == sql ? repeated.get() : nullptr;
    if (!stmt) {
        prepared.reset(att->prepare(&status, tra, static_cast<unsigned>(sql.size()), sql.data(), 3,
                                    IStatement::PREPARE_PREFETCH_METADATA));
        stmt = prepared.get();
    }
    unsigned type = stmt->getType(&status);
    MetadataHandle meta(stmt->getOutputMetadata(&status));
    unsigned count = meta->getCount(&status);
    bool isSelect = type == isc_info_sql_stmt_select || type == isc_info_sql_stmt_select_for_upd;
    if (wantRows && count == 0) throw DatabaseError("Can not open a Resultset");
    if (!inGroup && wantRows && params.empty() && type != isc_info_sql_stmt_select) {
        // Rows with side effects (returning, procedures, locks) need a
        // transaction that may write.
        commit(own.get(), status);
        ended(own);
        own.reset(att->startTransaction(&status, writeTpb.size(), writeTpb.data()));
        tra = own.get();
    }
    std::vector<unsigned char> input;
    MetadataHandle inMeta;
    if (!params.empty()) inMeta = inputMessage(tra, params, input);
    std::vector<unsigned char> buffer(count ? meta->getMessageLength(&status) : 0);
    std::vector<std::string> names;
    for (unsigned i = 0; i < count; ++i) names.emplace_back(meta->getAlias(&status, i));
    if (result) {
        result->columns = names;
        result->rows.clear();
    }
    unsigned char* in = input.empty() ? nullptr : input.data();
    if (isSelect) {
        CursorHandle cursor(stmt->openCursor(&status, tra, inMeta.get(), in, meta.get(), 0));
        if (wantRows) {
            std::vector<Field> row;
            while (cursor->fetchNext(&status, buffer.data()) == IStatus::RESULT_OK) {
                if (result->each) {
                    readRow(tra, meta.get(), buffer.data(), count, names, row);
                    result->each(row);
                    continue;
                }
                result->rows.emplace_back();
                readRow(tra, meta.get(), buffer.data(), count, names, result->rows.back());
            }
        }
        cursor->close(&status);
        ended(cursor);
    } else {
        stmt->execute(&status, tra, inMeta.get(), in, count ? meta.get() : nullptr,
                      count ? buffer.data() : nullptr);
        if (wantRows) {
            result->rows.emplace_back();
            readRow(tra, meta.get(), buffer.data(), count, names, result->rows.back());
            if (result->each) {
                result->each(result->rows.back());
                result->rows.clear();
            }
        }
    }
    meta.reset();
    if (repeat) {
        if (prepared) {
            freeRepeated();
            repeated = std::move(prepared);
            repeatedText = sql;
        }
    } else {
        stmt->free(&status);
        ended(prepared);
    }
    if (own) {
        commit(own.get(), status);
        ended(own);
    }
}

std::vector<int64_t> Connection::Impl::executeReturning(const std::string& sql, const Params& params,
                                                        size_t columns) {
    std::vector<int64_t> values(columns, 0);
    if (!oneExchangeWrites) {
        Result result;
        execute(sql, params, true, true, &result, false);
        for (size_t i = 0; i < columns && !result.rows.empty(); ++i) {
            const Field& f = result.rows.front().at(i);
            if (!f.isNull()) values[i] = f.asInteger();
        }
        return values;
    }
    ThrowingStatus status;
    ITransaction* tra = group.get();
    std::vector<unsigned char> input;
    MetadataHandle inMeta;
    if (!params.empty()) inMeta = inputMessage(tra, params, input);
    const auto count = static_cast<unsigned>(columns);
    std::unique_ptr<IMetadataBuilder, Release> builder(master()->getMetadataBuilder(&status, count));
    for (unsigned i = 0; i < count; ++i) {
        builder->setType(&status, i, SQL_INT64 + 1);
        builder->setLength(&status, i, sizeof(int64_t));
        builder->setScale(&status, i, 0);
    }
    MetadataHandle outMeta(builder->getMetadata(&status));
    std::vector<unsigned char> output(outMeta->getMessageLength(&status), 0);
    att->execute(&status, tra, static_cast<unsigned>(sql.size()), sql.data(), 3, inMeta.get(),
                 input.empty() ? nullptr : input.data(), outMeta.get(), output.data());
    for (unsigned i = 0; i < count; ++i) {
        short isNull = 0;
        std::memcpy(&isNull, output.data() + outMeta->getNullOffset(&status, i), sizeof isNull);
        if (!isNull) std::memcpy(&values[i], output.data() + outMeta->getOffset(&status, i), sizeof(int64_t));
    }
    return values;
}

Transaction::Transaction(Connection& connection) : conn_(connection) {
    Connection::Impl& c = conn_.impl();
    if (c.groupOpen) throw DatabaseError("A transaction is already open on this connection");
    c.attach();
    try {
        ThrowingStatus status;
        c.timed("(start)", [&] {
            c.watched([&] { c.group.reset(c.att->startTransaction(&status, c.writeTpb.size(), c.writeTpb.data())); });
        });
    } catch (const FbException& e) {
        bool lost = connectionLost(e.getStatus());
        std::string text = c.explained(formatStatus(e.getStatus()), lost);
        if (lost) c.detach();
        throw DatabaseError(text, {}, lost);
    }
    open_ = true;
    c.groupOpen = true;
}

// Rolls back what was not committed.
Transaction::~Transaction() {
    Connection::Impl& c = conn_.impl();
    c.freeRepeated();
    c.rollBackGroup();
    c.groupOpen = false;
}

namespace {
// A statement as a one-line Query sends it: followed by a line break, unless
// its lines were joined with theirs already.
std::string asSent(const std::string& sql) { return !sql.empty() && sql.back() == '\n' ? sql : sql + "\n"; }
}  // namespace

void Transaction::exec(const std::string& sql, const Params& params) {
    if (!open_) throw DatabaseError("The transaction is no longer open");
    conn_.impl().run(asSent(sql), params, true, false, nullptr);
}

Rows Transaction::query(const std::string& sql, const Params& params) {
    if (!open_) throw DatabaseError("The transaction is no longer open");
    Connection::Impl::Result result;
    conn_.impl().run(asSent(sql), params, true, true, &result);
    return Rows(std::move(result.columns), std::move(result.rows));
}

Rows Transaction::queryRepeated(const std::string& sql, const Params& params) {
    if (!open_) throw DatabaseError("The transaction is no longer open");
    Connection::Impl::Result result;
    conn_.impl().run(asSent(sql), params, true, true, &result, true);
    return Rows(std::move(result.columns), std::move(result.rows));
}

std::vector<int64_t> Transaction::execReturning(const Statement& st, size_t columns) {
    if (!open_) throw DatabaseError("The transaction is no longer open");
    return conn_.impl().runReturning(asSent(st.text), st.params, columns);
}

void Transaction::commit() {
    Connection::Impl& c = conn_.impl();
    if (!open_ || !c.group) throw DatabaseError("The transaction was lost with the connection", {}, true);
    ++c.statements;
    try {
        ThrowingStatus status;
        c.freeRepeated();
        c.commit(c.group.get(), status);
        ended(c.group);
        open_ = false;
    } catch (const FbException& e) {
        bool lost = connectionLost(e.getStatus());
        std::string text = c.explained(formatStatus(e.getStatus()), lost);
        // The destructor rolls back what is left.
        if (lost) c.detach();
        throw DatabaseError(text, {}, lost);
    }
}

Connection::Connection(std::string databaseText, std::string user, std::string password,
                       RegionalSettings regional)
    : impl_(std::make_unique<Impl>()) {
    impl_->databaseText = std::move(databaseText);
    impl_->user = std::move(user);
    impl_->password = std::move(password);
    impl_->regional = std::move(regional);
}

Connection::~Connection() {
    if (impl_->prober.joinable()) impl_->prober.join();
    impl_->detach();
}

// The text is used by the next connect; an open connection stays as it is.
void Connection::setDatabaseText(std::string text) { impl_->databaseText = std::move(text); }
const std::string& Connection::databaseText() const { return impl_->databaseText; }
const RegionalSettings& Connection::regional() const { return impl_->regional; }
void Connection::connect() { impl_->attach(); }
std::optional<std::string> Connection::check(std::chrono::milliseconds within) {
    Impl& c = *impl_;
    std::unique_lock lock(c.probeMutex);
    if (c.probing) return c.heldText;  // the last look still waits for the server
    if (c.prober.joinable()) c.prober.join();
    c.probing = true;
    c.probeError.reset();
    c.prober = std::thread([&c] {
        std::optional<std::string> error;
        try {
            if (!c.att) {
                c.attachNow();
            } else {
                try {
                    ThrowingStatus status;
                    c.watched([&] { c.att->ping(&status); });
                } catch (const FbException& e) {
                    bool lost = true;
                    const std::string text = c.explained(formatStatus(e.getStatus()), lost);
                    c.detach();
                    throw DatabaseError(text, {}, true);
                }
            }
        } catch (const std::exception& e) {
            error = e.what();
        }
        std::lock_guard done(c.probeMutex);
        c.probing = false;
        c.probeError = error;
        c.held = false;
        c.probeEnded.notify_all();
    });
    if (c.probeEnded.wait_for(lock, within, [&c] { return !c.probing; })) return c.probeError;
    c.heldText = "O servidor n\xE3o respondeu em " + std::to_string(within.count()) +
                 " ms; nova tentativa a cada ciclo (" + c.databaseText + ")";
    c.held = true;
    return c.heldText;
}

std::optional<std::string> Connection::silence() const {
    if (!impl_->held) return std::nullopt;
    std::lock_guard lock(impl_->probeMutex);
    return impl_->heldText;
}

bool Connection::connected() const {
    std::lock_guard lock(impl_->attMutex);
    return impl_->att != nullptr;
}
void Connection::setCallLimit(std::chrono::milliseconds limit) { impl_->limitMs = limit.count(); }
void Connection::setLockTimeout(std::chrono::seconds timeout) {
    const auto seconds = static_cast<unsigned char>(std::clamp<long long>(timeout.count(), 1, 10));
    impl_->writeTpb.back() = seconds;
    impl_->readTpb.back() = seconds;
}
void Connection::setConnectTimeout(std::chrono::seconds timeout) {
    impl_->connectTimeoutSeconds = static_cast<int>(std::max<std::chrono::seconds::rep>(1, timeout.count()));
}
void Connection::disconnect() {
    if (impl_->prober.joinable()) {
        std::unique_lock lock(impl_->probeMutex);
        impl_->probeEnded.wait(lock, [this] { return !impl_->probing; });
    }
    impl_->detach();
}
long Connection::statementCount() const { return impl_->statements; }

std::chrono::milliseconds Connection::takeLongestCommit() {
    const auto longest = std::chrono::duration_cast<std::chrono::milliseconds>(impl_->longestCommit);
    impl_->longestCommit = {};
    return longest;
}
std::pair<std::chrono::milliseconds, std::string> Connection::takeLongestStatement() {
    std::pair longest{std::chrono::duration_cast<std::chrono::milliseconds>(impl_->longestStatement),
                      impl_->longestStatementText};
    impl_->longestStatement = {};
    impl_->longestStatementText.clear();
    return longest;
}
Connection::Impl& Connection::impl() { return *impl_; }

// ---------------------------------------------------------------------------
// Query

Query::Query(Connection& connection) : conn_(connection) {}
Query::~Query() = default;

void Query::close() {
    active_ = false;
    columns_.clear();
    rows_.clear();
    pos_ = 0;
}

void Query::clearSql() { lines_.clear(); }
void Query::addLine(const std::string& line) { lines_.push_back(line); }

void Query::setSql(const std::vector<std::string>& lines) {
    close();
    clearSql();
    for (const auto& l : lines) addLine(l);
}

std::string Query::sqlText() const { return joinLines(lines_, crlf_); }

std::string joinLines(const std::vector<std::string>& lines, bool crlf) {
    const char* br = crlf ? "\r\n" : "\n";
    std::string s;
    for (const auto& l : lines) {
        s += l;
        s += br;
    }
    return s;
}

void Query::open() {
    close();
    Connection::Impl::Result result;
    conn_.impl().run(sqlText(), {}, false, true, &result);
    columns_ = std::move(result.columns);
    rows_ = std::move(result.rows);
    pos_ = 0;
    active_ = true;
}

void Query::execSql() {
    close();
    conn_.impl().run(sqlText(), {}, false, false, nullptr);
}

bool Query::eof() const { return pos_ >= rows_.size(); }
bool Query::isEmpty() const { return rows_.empty(); }
size_t Query::rowCount() const { return rows_.size(); }
void Query::first() { pos_ = 0; }
void Query::next() {
    if (pos_ < rows_.size()) ++pos_;
}

namespace {
const Field& fieldNamed(const std::vector<std::string>& columns, const std::vector<std::vector<Field>>& rows,
                        size_t pos, const std::string& name) {
    std::string key = upper(name);
    for (size_t i = 0; i < columns.size(); ++i) {
        if (upper(columns[i]) != key) continue;
        if (pos >= rows.size()) throw DatabaseError("Field '" + name + "': no current row");
        return rows[pos][i];
    }
    throw DatabaseError("Field '" + name + "' not found");
}
}  // namespace

const Field& Query::field(const std::string& name) const { return fieldNamed(columns_, rows_, pos_, name); }

const Field& Rows::at(size_t i, const std::string& name) const {
    return fieldNamed(columns_, rows_, i, name);
}

void exec(Connection& connection, const std::string& sql, const Params& params) {
    connection.impl().run(asSent(sql), params, false, false, nullptr);
}

Rows query(Connection& connection, const std::string& sql, const Params& params) {
    Connection::Impl::Result result;
    connection.impl().run(asSent(sql), params, false, true, &result);
    return Rows(std::move(result.columns), std::move(result.rows));
}

namespace {
std::function<void()>& afterAttachHook() {
    static std::function<void()> hook;
    return hook;
}
}  // namespace

void setAfterAttach(std::function<void()> after) { afterAttachHook() = std::move(after); }

void afterAttach() {
    if (afterAttachHook()) afterAttachHook()();
}

void forEachRow(Connection& connection, const std::string& sql, const Params& params,
                const std::function<void(const std::vector<Field>&)>& each) {
    Connection::Impl::Result result;
    result.each = each;
    connection.impl().run(asSent(sql), params, false, true, &result);
}

std::string q(const std::string& x) {
    std::string s = "'";
    for (char c : x) {
        if (c == '\'') s += '\'';
        // A NUL byte is no character of a text: it goes in as a blank.
        s += c == '\0' ? ' ' : c;
    }
    s += '\'';
    return s;
}

}  // namespace gustel::db
