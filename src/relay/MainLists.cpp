#include "relay/MainLists.h"

#include <exception>
#include <optional>
#include <utility>

#include "platform/Log.h"
#include "relay/CycleTexts.h"
#include "relay/PendingOrders.h"

namespace gustel {

namespace {

RelayState::KeptList keptListOf(const std::vector<std::string>& tables) {
    RelayState::KeptList out;
    for (const std::string& t : tables) out.emplace(t, "");
    return out;
}
RelayState::KeptList keptListOf(const std::vector<sql::Waiter>& waiters) {
    RelayState::KeptList out;
    for (const sql::Waiter& w : waiters) out.emplace(w.codigo, w.nome);
    return out;
}

// Writes a list read from the main database into the tablet database, by
// its changes since it was last written there. A failure leaves it for the
// next cycle that reads the list: the relay goes on without it.
void saveKeptList(db::Connection& tablet, char kind, std::optional<RelayState::KeptList>& saved,
                  RelayState::KeptList now) {
    if (saved && *saved == now) return;
    try {
        if (!saved)
            saved = kind == 'T' ? keptListOf(sql::readKeptTables(tablet))
                                : keptListOf(sql::readKeptWaiters(tablet));
        db::Transaction tx(tablet);
        for (const auto& [codigo, nome] : *saved)
            if (!now.count({codigo, nome})) tx.exec(sql::keptListRemove(kind, codigo, nome));
        for (const auto& [codigo, nome] : now)
            if (!saved->count({codigo, nome})) tx.exec(sql::keptListAdd(kind, codigo, nome));
        tx.commit();
        saved = std::move(now);
    } catch (const db::DatabaseError&) {
        saved.reset();
    }
}

// The lists the main database gives the cycle: read from it once a cycle,
// kept (in memory and in the tablet database), and the kept ones used while
// it cannot be read. Without a kept list its error goes to the caller.
template <typename List>
const List& mainList(const RelayParts& parts, CycleProgress& progress, bool& read, std::optional<List>& kept,
                     std::optional<RelayState::KeptList>& saved, char kind, List (*fromMain)(db::Connection&),
                     List (*fromTablet)(db::Connection&)) {
    if (!read) {
        read = true;
        std::exception_ptr failure;
        if (!progress.mainError) try {
                kept = fromMain(parts.mainDb);
                saveKeptList(parts.tabletDb, kind, saved, keptListOf(*kept));
            } catch (const db::DatabaseError& e) {
                mainDown(progress, e);
                failure = std::current_exception();
            }
        // Started while the main database is away: the lists the tablet
        // database kept.
        if (!kept && progress.mainError) try {
                List held = fromTablet(parts.tabletDb);
                if (!held.empty()) kept = std::move(held);
            } catch (const db::DatabaseError&) {
            }
        if (!kept && failure) std::rethrow_exception(failure);
    }
    if (!kept) throw db::DatabaseError(progress.mainError.value_or("Banco principal indispon\xEDvel"));
    return *kept;
}

}  // namespace

const std::vector<std::string>& openTables(const RelayParts& parts, RelayState& relay,
                                           CycleProgress& progress) {
    return mainList(parts, progress, progress.openTablesRead, relay.openTablesKept, relay.tablesSaved, 'T',
                    &sql::readOpenTables, &sql::readKeptTables);
}

const std::vector<sql::Waiter>& waiters(const RelayParts& parts, RelayState& relay, CycleProgress& progress) {
    return mainList(parts, progress, progress.waitersRead, relay.waitersKept, relay.waitersSaved, 'W',
                    &sql::readWaiters, &sql::readKeptWaiters);
}

std::string waiterName(const RelayParts& parts, RelayState& relay, CycleProgress& progress,
                       const std::string& code) {
    try {
        for (const sql::Waiter& w : waiters(parts, relay, progress))
            if (pendingOrderKey(w.codigo) == pendingOrderKey(code)) return w.nome;
    } catch (const db::DatabaseError&) {
    }
    return code;
}

const MainColumns* mainColumns(const RelayParts& parts, RelayState& relay, CycleProgress& progress) {
    if (!relay.mainColumnsKept && !progress.mainError) try {
            relay.mainColumnsKept = readMainColumns(parts.mainDb);
        } catch (const db::DatabaseError& e) {
            mainDown(progress, e);
        }
    return relay.mainColumnsKept ? &*relay.mainColumnsKept : nullptr;
}

void reportMainDatabase(const RelayParts& parts, RelayState& relay, const CycleProgress& progress) {
    std::string waiting;
    if (progress.mainError) {
        size_t items = 0;
        for (const JournalEntry& entry : sql::readJournal(parts.tabletDb))
            if (!entry.setAside()) ++items;
        const bool silent =
            parts.mainDb.silence() || progress.mainError->find(kNoAnswer) != std::string::npos;
        waiting = std::string(silent ? kMainSilent : kMainWaiting) + " (" + std::to_string(items) +
                  "): " + *progress.mainError;
    }
    if (waiting != relay.status.mainWaiting) {
        if (!waiting.empty())
            logLine(parts.outputs.clock.now(), waiting);
        else if (!relay.status.mainWaiting.empty())
            logLine(parts.outputs.clock.now(), "Banco principal de volta: itens em espera repassados");
        // Its tables may have changed meanwhile.
        relay.mainColumnsKept.reset();
    }
    relay.status.mainWaiting = waiting;
}

}  // namespace gustel
