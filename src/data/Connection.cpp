// A connection of the access layer: one attachment, opened once and kept
// (again at the next use once lost). Every statement outside a Transaction
// gets its own read-committed transaction: prepared, run, every result row
// read into memory, committed. A failure rolls that transaction back and
// raises DatabaseError with the client's formatted error text.
#include <algorithm>
#include <cstring>
#include <exception>

#include "data/ConnectionImpl.h"
#include "data/Messages.h"
#include "platform/Text.h"

namespace gustel::db {

// While a probe started by check() still waits on a silent server (held is set), every use fails
// at once with the held text instead of attaching again, so callers are not stuck behind the same
// server. The text is read under probeMutex because check() writes it.
void Connection::Impl::attach() {
    if (held) {
        std::lock_guard lock(probeMutex);
        throw DatabaseError(heldText, {}, true);
    }
    attachNow();
}

// Returns at once when an attachment exists. Otherwise it builds the parameter block (user,
// password, dialect 3, remote providers only, connect timeout) and attaches. Any client failure
// here becomes a DatabaseError flagged as lost, since no attachment stands afterwards.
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
        // The attach goes through watched, the same wrapper every statement call uses, and not
        // only through the connect timeout.
        watched([&] {
            setAttachment(provider->attachDatabase(&status, databaseText.c_str(),
                                                   dpb->getBufferLength(&status), dpb->getBuffer(&status)));
        });
        // Still inside the try, so an FbException from afterAttach is reported the same way as a
        // failed attach.
        afterAttach();
    } catch (const FbException& e) {
        throw DatabaseError(formatStatus(e.getStatus()), {}, true);  // no attachment
    }
}

// Steps in order: refuse a statement of a lost group, attach (which may throw the held text),
// count, then time, guard and watch the execution. repeat reaches execute only inside a group, so
// a statement with its own transaction never keeps its prepared form.
void Connection::Impl::run(const std::string& sql, const Params& params, bool inGroup, bool wantRows,
                           Result* result, bool repeat) {
    // A statement of a Transaction whose connection was lost must not run
    // on its own: what it belongs to was rolled back.
    if (inGroup && !group) throw DatabaseError("The transaction was lost with the connection", {}, true);
    attach();
    counted();
    timed(sql, [&] {
        guarded(result, [&] {
            watched([&] { execute(sql, params, inGroup, wantRows, result, repeat && inGroup); });
        });
    });
}

// There is no attach here: this runs only inside a Transaction, which group stands for. The
// numbers come from the single output message built by executeReturning.
std::vector<int64_t> Connection::Impl::runReturning(const std::string& sql, const Params& params,
                                                    size_t columns) {
    if (!group) throw DatabaseError("The transaction was lost with the connection", {}, true);
    counted();
    std::vector<int64_t> values;
    timed(sql, [&] {
        guarded(nullptr, [&] { watched([&] { values = executeReturning(sql, params, columns); }); });
    });
    return values;
}

// A client error records whether the connection was lost, the explained text and the SQLSTATE. Any
// other exception gives only the text, and lost stays false. The result is emptied so no caller
// sees half a row set. A lost connection is detached so the next use attaches again.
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

namespace {
// Whether a statement is an insert, update or delete that returns nothing:
// such a statement can be prepared and run in one exchange.
bool plainWrite(const std::string& sql) {
    // Example: "  insert into mesa (id) values (1)" has the first word INSERT and no RETURNING, so
    // it is true. Any RETURNING anywhere in the upper-cased text, even inside a literal, sends the
    // statement down the prepared path.
    const std::string upper = text::upperAscii(sql);
    const size_t at = upper.find_first_not_of(" \t\r\n");
    if (at == std::string::npos) return false;
    // The first word also ends at an opening parenthesis, so a verb written directly before "(" is
    // still recognised.
    const size_t end = upper.find_first_of(" \t\r\n(", at);
    const std::string first = upper.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (first != "INSERT" && first != "UPDATE" && first != "DELETE") return false;
    return upper.find("RETURNING") == std::string::npos;
}
}  // namespace

void Connection::Impl::execute(const std::string& sql, const Params& params, bool inGroup, bool wantRows,
                               Result* result, bool repeat) {
    ThrowingStatus status;
    TransactionHandle own;  // the statement's own transaction, outside a Transaction
    // Outside a Transaction, a row-reading statement without parameters starts on the read
    // parameters; everything else starts on the write parameters.
    if (!inGroup)
        own.reset(wantRows && params.empty()
                      ? att->startTransaction(&status, readTpb.size(), readTpb.data())
                      : att->startTransaction(&status, writeTpb.size(), writeTpb.data()));
    ITransaction* tra = inGroup ? group.get() : own.get();
    if (!wantRows && plainWrite(sql)) {
        // Prepared and run in one exchange with the server.
        std::vector<unsigned char> input;
        MetadataHandle inMeta;
        if (!params.empty()) inMeta = inputMessage(att.get(), tra, params, input);
        att->execute(&status, tra, static_cast<unsigned>(sql.size()), sql.data(), 3, inMeta.get(),
                     input.empty() ? nullptr : input.data(), nullptr, nullptr);
        // Only the statement's own transaction is committed here. A group's commit is left to its
        // Transaction.
        if (own) {
            commit(own.get(), status);
            ended(own);
        }
        return;
    }
    // The statement goes with its length: a NUL byte inside is no end.
    StatementHandle prepared;
    // The kept prepared statement is reused only when repeat is asked for and the text is
    // identical; anything else is prepared anew.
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
    // A statement that describes no output columns cannot give rows, so asking it for rows fails
    // before anything runs.
    if (wantRows && count == 0) throw DatabaseError("Can not open a Resultset");
    // Example: an "execute procedure" or "select ... for update" without parameters started on the
    // read transaction. Its type is not a plain select, so that transaction is committed and a
    // writing one takes its place before the statement runs. With parameters it already started as
    // a writing one.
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
    if (!params.empty()) inMeta = inputMessage(att.get(), tra, params, input);
    // The buffer holds one output row; every fetch overwrites it, and readRow turns it into
    // Fields.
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
            // With an each callback, rows are handed over one by one in the reused row vector and
            // never kept; otherwise every row is appended to result->rows.
            while (cursor->fetchNext(&status, buffer.data()) == IStatus::RESULT_OK) {
                if (result->each) {
                    readRow(att.get(), tra, meta.get(), buffer.data(), count, names, regional, row);
                    result->each(row);
                    continue;
                }
                result->rows.emplace_back();
                readRow(att.get(), tra, meta.get(), buffer.data(), count, names, regional,
                        result->rows.back());
            }
        }
        cursor->close(&status);
        ended(cursor);
    } else {
        // A statement that is not a select gives at most one output message, for example returning
        // values or procedure outputs, so it yields exactly one row when rows are wanted.
        stmt->execute(&status, tra, inMeta.get(), in, count ? meta.get() : nullptr,
                      count ? buffer.data() : nullptr);
        if (wantRows) {
            result->rows.emplace_back();
            readRow(att.get(), tra, meta.get(), buffer.data(), count, names, regional, result->rows.back());
            if (result->each) {
                result->each(result->rows.back());
                result->rows.clear();
            }
        }
    }
    meta.reset();
    // With repeat, a newly prepared statement replaces the kept one after freeRepeated gives the
    // old one back. A reused statement stays kept. Without repeat, the statement is freed here.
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
    // The own transaction is committed only after every row has been read, since reading needs it
    // still open.
    if (own) {
        commit(own.get(), status);
        ended(own);
    }
}

// Runs in one exchange inside the group. The output is described as `columns` whole numbers, so
// with columns 2 the result holds two int64 values in order.
std::vector<int64_t> Connection::Impl::executeReturning(const std::string& sql, const Params& params,
                                                        size_t columns) {
    ThrowingStatus status;
    ITransaction* tra = group.get();
    std::vector<unsigned char> input;
    MetadataHandle inMeta;
    if (!params.empty()) inMeta = inputMessage(att.get(), tra, params, input);
    const auto count = static_cast<unsigned>(columns);
    MetadataHandle outMeta = wholeNumbersMessage(count);
    std::vector<unsigned char> output(outMeta->getMessageLength(&status), 0);
    att->execute(&status, tra, static_cast<unsigned>(sql.size()), sql.data(), 3, inMeta.get(),
                 input.empty() ? nullptr : input.data(), outMeta.get(), output.data());
    return readWholeNumbers(outMeta.get(), output, count);
}

// Only stores the settings; nothing attaches until the first use.
Connection::Connection(std::string databaseText, std::string user, std::string password,
                       RegionalSettings regional)
    : impl_(std::make_unique<Impl>()) {
    impl_->databaseText = std::move(databaseText);
    impl_->user = std::move(user);
    impl_->password = std::move(password);
    impl_->regional = std::move(regional);
}

Connection::~Connection() {
    // The prober thread holds Impl by reference, so it must be joined before detach and before
    // impl_ goes away.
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
    // While the previous probe still waits for the server, no second one is started; the held text
    // is returned instead.
    if (c.probing) return c.heldText;  // the last look still waits for the server
    // A finished prober is joined before a new thread is assigned, since assigning over a joinable
    // std::thread ends the process.
    if (c.prober.joinable()) c.prober.join();
    c.probing = true;
    c.probeError.reset();
    // Without an attachment the probe attaches; otherwise it pings, and a failed ping detaches.
    // The outcome is stored under the mutex, held is cleared and the waiters are woken.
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
    // Example: with within 500 ms and a silent server, this returns after 500 ms with a text
    // naming 500 ms and sets held. attach() then fails at once until the probe ends.
    if (c.probeEnded.wait_for(lock, within, [&c] { return !c.probing; })) return c.probeError;
    c.heldText = "O servidor n\xE3o respondeu em " + std::to_string(within.count()) +
                 " ms; nova tentativa a cada ciclo (" + c.databaseText + ")";
    c.held = true;
    return c.heldText;
}

std::optional<std::string> Connection::silence() const {
    // held is read first without the lock, so the usual case, no silence, costs no locking.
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
    // The lock timeout is kept within 1 to 10 seconds: 0 becomes 1 and 30 becomes 10.
    impl_->setLockTimeout(std::chrono::seconds(std::clamp<long long>(timeout.count(), 1, 10)));
}
void Connection::setConnectTimeout(std::chrono::seconds timeout) {
    // At least one second, so 0 or a negative value becomes 1. It applies from the next attach on.
    impl_->connectTimeoutSeconds = static_cast<int>(std::max<std::chrono::seconds::rep>(1, timeout.count()));
}
void Connection::disconnect() {
    // Waits for a running probe to end before detaching, so detach never runs while the probe
    // attaches or pings.
    if (impl_->prober.joinable()) {
        std::unique_lock lock(impl_->probeMutex);
        impl_->probeEnded.wait(lock, [this] { return !impl_->probing; });
    }
    impl_->detach();
}
void Connection::setObserver(ConnectionObserver* observer) { impl_->observer = observer; }
Connection::Impl& Connection::impl() { return *impl_; }

}  // namespace gustel::db
