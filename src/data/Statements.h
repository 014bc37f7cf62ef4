#pragma once
// Every statement the program sends, in one place, named after what it does,
// with the reader of its rows beside it: no column name outside this file
// and its source. The system's statements are byte for byte those it has
// always sent, their values quoted with db::q; the program's own tables
// (GUSTEL_*) take bound values. Statements that are lists of lines are sent
// as written (see db::joinLines).
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "data/Firebird.h"
#include "platform/Regional.h"

namespace gustel::sql {

// ---- Relay cycle, tablet database -----------------------------------------

// The one look at the pending order rows that decides which batch queries
// can find anything.
inline constexpr const char* kPendingOrders = "select id, mesa, imp, vend from mesa where COZINHA = '9'";
// Which batches the pending rows belong to: their table, slot and waiter
// as stored; and their id (0 when null).
struct PendingOrder {
    std::string mesa, imp, vend;
    int32_t id = 0;
};
// Each row goes to each as it is read; a failure may come after some.
void readPendingOrders(db::Connection& tablet, const std::function<void(const PendingOrder&)>& each);
// The same look at the rows whose id is above afterId only.
void readPendingOrdersAfter(db::Connection& tablet, int32_t afterId,
                            const std::function<void(const PendingOrder&)>& each);
// The highest id among them (0 when none).
int32_t readMaxPendingId(db::Connection& tablet);

// One order batch: table T, printer slot 0..5, waiter code W.
std::string orderBatch(const std::string& table, int slot, const std::string& waiter);
// The columns of one tablet order row that the relay uses.
struct OrderRow {
    int32_t id = 0;          // id (0 when it has none)
    bool idMissing = false;  // id is null
    std::string cozinha;     // COZINHA: '9' an order, '7' a bill request
    std::string mesa;        // Mesa, as the tablet stored it
    std::string imp;         // imp, the printer slot
    bool impNull = false;    // imp is null
    db::Field vend;          // Vend, read as text (monitor rows) or as an integer (transfer)
    std::string codigo;      // Codigo, as text
    std::string nomep;       // Nomep
    std::string texto;       // Texto, the complement as typed on the tablet
    double valor = 0;        // Valor
    double quant = 0;        // Quant
};
// The rows of a batch, in the order the batch query gives them. Errors go
// to the caller.
std::vector<OrderRow> readOrderBatch(db::Connection& tablet, const std::string& table, int slot,
                                     const std::string& waiter);
// The same, in a transaction of the tablet database.
std::vector<OrderRow> readOrderBatch(db::Transaction& tx, const std::string& table, int slot,
                                     const std::string& waiter);
// Every pending order row of table T, in the batch query's order: the rows
// of all T's batch queries in one read (at most `most` rows).
std::string tableOrders(const std::string& table, size_t most);
std::vector<OrderRow> readTableOrders(db::Transaction& tx, const std::string& table, size_t most);
// Whether the batch query of slot S and waiter W finds a row of its table
// read by tableOrders: the tablet database compares these texts byte for
// byte, trailing blanks aside, and a null matches nothing.
bool inOrderBatch(const OrderRow& row, int slot, const std::string& waiter);
// Marks tablet row `id` as relayed.
std::string markRelayed(int32_t tabletRowId, const RegionalSettings& regional);
// Deletes every tablet row marked as relayed.
inline constexpr const char* kCleanUpRelayed = "delete from  mesa  where mesa = 'EXCLUIR'";
// The table number that relayed rows carry until the clean-up.
inline constexpr const char* kRelayedMark = "EXCLUIR";

// Pending rows (orders and bill requests) without a usable key: an id that
// is null, or that another pending row has too. The relay touches none of
// them: every statement that marks or removes a row finds it by its id.
struct KeylessIds {
    size_t nullIds = 0;           // pending rows whose id is null
    std::vector<int32_t> shared;  // ids that more than one pending row has, ascending
    bool has(const OrderRow& row) const;
    bool empty() const { return nullIds == 0 && shared.empty(); }
};
KeylessIds readKeylessIds(db::Connection& tablet);
// Those rows, with their values.
std::vector<OrderRow> readKeylessRows(db::Connection& tablet);
// Removes one row with exactly these values (id null or equal, every column
// the same): the row the operator saw, never another one with its id.
db::Statement removeRowWithValues(const OrderRow& row);

// The pending order rows: their ids and tables, for the bill checks that
// wait for them.
struct PendingOrderRow {
    int32_t id = 0;
    bool idMissing = false;
    std::string mesa;
};
std::vector<PendingOrderRow> readPendingOrderRows(db::Connection& tablet);

// ---- Relay cycle, main database -------------------------------------------

inline constexpr const char* kOpenTables = "select * from CabMesa ";
// The mesa value of every open table, in the order the database gives them.
std::vector<std::string> readOpenTables(db::Connection& main);

// A column of a table as the database's system tables describe it: its name
// (upper case), type code (RDB$FIELD_TYPE: 7 smallint, 8 integer, 16 bigint,
// 10 float, 27 double, 14 char, 37 varchar, ...), scale (0 or below, for
// exact numbers), length in bytes and in characters (0 when not given).
struct ColumnType {
    std::string name;
    int type = 0;
    int scale = 0;
    int length = 0;
    int charLength = 0;
};
std::vector<ColumnType> readColumnTypes(db::Connection& c, const std::string& table);
inline constexpr const char* kWaiters = "select * from vendedor ";
struct Waiter {
    std::string codigo, nome;
};
std::vector<Waiter> readWaiters(db::Connection& main);

// ---- The main database's lists, kept in the tablet database ------------------
//
// The open tables and the waiters last read from the main database, so that
// a relay started while the main database is away still knows them: KIND
// 'T' rows hold a table number (CODIGO), 'W' rows a waiter (CODIGO, NOME).
// Defined in data/tables/KeptLists.cpp, made by ensureKeptListsTable
// (data/Tables.h).
inline constexpr const char* kKeptListsTable = "GUSTEL_LISTAS";
std::vector<std::string> readKeptTables(db::Connection& tablet);
std::vector<Waiter> readKeptWaiters(db::Connection& tablet);
db::Statement keptListRemove(char kind, const std::string& codigo, const std::string& nome);
db::Statement keptListAdd(char kind, const std::string& codigo, const std::string& nome);
// Draws the next item identifier from generator MESA.
inline constexpr const char* kNewItemId = "SELECT GEN_ID(MESA,1) AS teste FROM GeraID ";
int32_t drawNewItemId(db::Connection& main);
// The same within a transaction (many drawn at once: the generator is not
// undone with it).
int32_t drawNewItemId(db::Transaction& tx);

// The columns of a tablet order row that go into the main database's mesa.
struct ItemInsert {
    std::string codigo;  // Codigo, as text
    double valor = 0;    // Valor
    double quant = 0;    // Quant
    std::string mesa;    // Mesa, as the tablet stored it
    std::string texto;   // texto
    std::string nomep;   // Nomep
    int32_t vend = 0;    // Vend, as an integer
};
// The ten lines of the insert of item N into the main database's mesa.
std::vector<std::string> itemInsert(int32_t newId, const ItemInsert& item, const RegionalSettings& regional);

// One kitchen monitor row (cozinha2).
struct MonitorInsert {
    std::string idmesa;  // the cycle's last generated item id, as text
    std::string hora;    // short date, blank, long time; at most 20 characters
    std::string mesa;    // the normalised table number
    std::string vend;    // Vend, as text
    std::string nomep;   // Nomep
    double quant = 0;    // Quant
    std::string texto;   // texto
};
std::vector<std::string> monitorInsert(const MonitorInsert& row);

// ---- Bill checks -----------------------------------------------------------

// Tablet database: the bill requests.
inline constexpr const char* kBillRequests = "select * from mesa where COZINHA = '7'";
struct BillRequest {
    int32_t id = 0;
    bool idMissing = false;
    std::string mesa;     // the table, as the request holds it
    std::string persons;  // Quant, as text
};
std::vector<BillRequest> readBillRequests(db::Connection& tablet);
// Tablet database: removes a handled request.
std::string removeTabletRow(int32_t tabletRowId, const RegionalSettings& regional);
// Main database: the open table, its items, a waiter, the table's status.
std::string openTable(const std::string& table);
std::string tableItems(const std::string& table);
std::string waiter(const std::string& code);
std::string markTableBilled(const std::string& table);
// The open table's header row as a bill check reads it; none when the table
// has no header row.
struct OpenTable {
    std::string vendedor;  // waiter code, as text
    std::string hora;      // opening time, as text
    double delivery = 0;
    double valor = 0;
};
std::optional<OpenTable> readOpenTable(db::Connection& main, const std::string& table);
struct TableItem {
    std::string codigo, nomep;
    double valor = 0, quant = 0;
};
std::vector<TableItem> readTableItems(db::Connection& main, const std::string& table);
// The waiter's name; none when there is no such waiter.
std::optional<std::string> readWaiterName(db::Connection& main, const std::string& code);

// ---- Side tables of the tablet database ------------------------------------

struct SideTable {
    const char* name;
    std::vector<std::string> create;  // sent with CR LF line breaks
};
// FECHAR, CONFIG and PROMOCAO, in the order they are checked.
const std::vector<SideTable>& sideTables();
std::string tableColumns(const std::string& table);
// Whether the table has columns (it exists).
bool tableExists(db::Connection& c, const std::string& table);
bool columnExists(db::Connection& c, const std::string& table, const std::string& column);
// Indexes on the tablet's mesa.id and mesa.mesa, so that the statements on
// one row by its id (the mark, the journal's checks) and the batch query of
// one table do not read the whole table when many rows are pending. Not
// keys: rows may share an id, and a table's rows are many.
struct TabletIndex {
    const char* name;
    const char* column;
    const char* create;
};
inline constexpr TabletIndex kTabletIndexes[] = {
    {"GUSTEL_MESA_ID", "ID", "CREATE INDEX GUSTEL_MESA_ID ON mesa (id)"},
    {"GUSTEL_MESA_MESA", "MESA", "CREATE INDEX GUSTEL_MESA_MESA ON mesa (mesa)"},
};
// Whether an index of the tablet's mesa starts with the column.
bool tabletColumnIndexed(db::Connection& tablet, const std::string& column);
std::string readFlag(const std::string& table);
// The flag's value; none when its table has no row.
std::optional<std::string> readFlagValue(db::Connection& tablet, const std::string& table);
std::string insertFlag(const std::string& table, const std::string& value);
std::string updateFlag(const std::string& table, const std::string& value);

// ---- Order event, tablet database -------------------------------------------
//
// The tablet database announces new kitchen orders and bill requests: an
// AFTER INSERT trigger on mesa posts the event for rows with COZINHA '9' or
// '7', and the relay's cycle is woken by it instead of waiting for its timer.

inline constexpr const char* kOrderEvent = "GUSTEL_MESA";
inline constexpr const char* kOrderEventTrigger = "GUSTEL_MESA_EVENT";
// Whether a trigger of that name exists (any body).
std::string triggerNamed(const std::string& trigger);
bool triggerExists(db::Connection& c, const std::string& trigger);
// Sent with CR LF line breaks, like the side tables.
const std::vector<std::string>& orderEventTriggerCreate();

// ---- Relay journal, tablet database -----------------------------------------
//
// One entry per tablet order row on its way to the kitchen and the main
// database: state 'B' while its ticket is being sent (written before the
// sending), 'P' once the ticket is out (or waits in its record) and before
// its main id is drawn, 'S' once its main id N is drawn (written before the
// item is inserted; removed in the transaction that marks the row relayed),
// 'X' for a row set aside before its ticket, 'Y' for one set aside after
// its ticket went out (tried again, it is copied without printing), each
// with the error that stopped it.

inline constexpr const char* kJournalTable = "GUSTEL_JOURNAL";
// Defined in data/tables/Journal.cpp, made by ensureJournalTable (data/Tables.h).
inline constexpr const char* kJournalEntries =
    "select TABLET_ID, MAIN_ID, STATE, ERRO, MOMENT, datediff(second from MOMENT to current_timestamp) as "
    "AGE_S from GUSTEL_JOURNAL order by TABLET_ID";
struct JournalEntry {
    int32_t tabletId = 0;
    std::optional<int32_t> mainId;
    char state = 'S';  // 'B' being sent, 'P' printed, 'S' on its way, 'X' / 'Y' set aside
    std::string error;
    std::string moment;   // when it was written, as the database gives it
    long ageSeconds = 0;  // its age by the database server's clock
    bool setAside() const { return state == 'X' || state == 'Y'; }
};
std::vector<JournalEntry> readJournal(db::Connection& tablet);
// The rows' ticket is about to be sent.
db::Statement journalBeingSent(const std::vector<int32_t>& tabletRowIds);
// Their ticket is out, or waits in its record.
db::Statement journalPrinted(const std::vector<int32_t>& tabletRowIds);
// Row R becomes main item N.
db::Statement journalRecord(int32_t tabletRowId, int32_t mainId);
// The same for rows whose entries exist (being sent or printed), in one
// statement: row R[i] becomes item N[i].
db::Statement journalRecordEntries(const std::vector<int32_t>& tabletRowIds,
                                   const std::vector<int32_t>& mainIds);
// printed: its ticket went out already ('Y'; 'X' otherwise).
db::Statement journalSetAside(int32_t tabletRowId, const std::string& error, bool printed = false);
// A set-aside row goes back to the relay: a printed one as printed, waiting
// for its transfer; any other forgotten, to be relayed from the start.
std::vector<db::Statement> journalRetry(int32_t tabletRowId);
db::Statement journalForget(int32_t tabletRowId);
db::Statement journalForget(const std::vector<int32_t>& tabletRowIds);
// Claims the rows for their ticket ('B'), each only while it is still pending
// (an order, not marked relayed) and no entry of any relay holds it; the
// claim is this attachment's. Sent in one transaction with journalClaimed.
// A claim running at the same time as another relay's for the same row
// fails with a key violation, or waits for it and then fails.
db::Statement journalClaim(const std::vector<int32_t>& tabletRowIds);
// The same claim returning how many rows it claimed (N): the rows need not
// be read back when it claimed them all.
db::Statement journalClaimCounted(const std::vector<int32_t>& tabletRowIds);
// A batch's ticket records inserted (as ticketInsert, each id returned),
// its rows' entries marked printed (as journalPrinted) and the next batch's
// rows claimed (as journalClaimCounted, the count returned last): one
// statement, one exchange. None when they are too many or too long for one.
struct TicketInsert;
std::optional<db::Statement> recordAndClaim(const std::vector<TicketInsert>& tickets,
                                            const std::vector<int32_t>& printed,
                                            const std::vector<int32_t>& claim);
// Which of the rows this attachment claimed ('B', OWNER its own).
db::Statement journalClaimed(const std::vector<int32_t>& tabletRowIds);
std::vector<int32_t> readIds(const db::Rows& rows);
// Row R and the main id N its entry must still name.
struct RowItem {
    int32_t tabletId = 0;
    int32_t mainId = 0;
};
// Holds the entries "row R becomes item N" ('S'), for rows still pending,
// until the transaction ends: another relay's hold or rewrite of one of them
// waits for it, and then fails. Sent in one transaction with journalHeld.
db::Statement journalHold(const std::vector<RowItem>& items);
// Which of those entries the transaction holds: still 'S' with N, the row
// still pending.
db::Statement journalHeld(const std::vector<RowItem>& items);
// The server's text of a conflict with another transaction's write (the
// same row written, the same key inserted, at the same time).
bool isWriteConflict(const db::DatabaseError& e);
// Entries of set-aside rows that are no longer in the tablet database.
inline constexpr const char* kJournalForgetVanished =
    "delete from GUSTEL_JOURNAL j where j.STATE in ('X', 'Y') and not exists (select 1 from mesa m where "
    "m.id = "
    "j.TABLET_ID)";
// One tablet row by id.
std::string tabletRow(int32_t tabletRowId);
std::optional<OrderRow> readTabletRow(db::Connection& tablet, int32_t tabletRowId);
// Tablet rows by id, a group of ids a statement, in id order; of rows
// sharing an id, the first the server gives.
std::vector<OrderRow> readTabletRows(db::Connection& tablet, const std::vector<int32_t>& tabletRowIds);
// Main database: whether item N is there.
std::string mainItem(int32_t mainId);
bool mainItemPresent(db::Connection& main, int32_t mainId);

// ---- The lease between relays, tablet database --------------------------------
//
// One row (ID 1): the relay that is active, by its token (computer, process,
// start), the computer's name and the process id, its attachment to the
// tablet database, since when it is active and until when its lease runs.
// Every time is the database server's: two computers never compare clocks.

inline constexpr const char* kLeaseTable = "GUSTEL_LEASE";
// Defined in data/tables/Lease.cpp, made by ensureLeaseTable (data/Tables.h).
// The one row, when it is missing.
inline constexpr const char* kLeaseRow =
    "insert into GUSTEL_LEASE (ID) select 1 from rdb$database where not exists (select 1 from GUSTEL_LEASE "
    "where ID = 1)";
struct LeaseHolder {
    std::string token;     // "" when no relay holds it
    std::string computer;  // the computer's name
    int64_t pid = 0;
    int sinceHour = 0, sinceMinute = 0;  // when it became active, by the server's clock
    long leftMs = 0;                     // how long it still runs (negative: run out)
    bool attached = false;               // its attachment to the tablet database is still there
};
// The lease as it stands (a free lease when the row is missing).
LeaseHolder readLease(db::Connection& tablet);
// Takes the lease for `seconds` when it is free, run out, held by a relay
// whose attachment is gone, or already this token's (then it is renewed and
// keeps its start). Sent in one transaction with leaseHeld.
db::Statement leaseTake(const std::string& token, const std::string& computer, int64_t pid, int seconds);
// Renews this token's lease for `seconds`, only while it has not run out.
db::Statement leaseRenew(const std::string& token, int seconds);
// The same renewal returning the row's ID when it renewed it (none otherwise).
db::Statement leaseRenewReturning(const std::string& token, int seconds);
// Whether this token holds a lease that has not run out.
db::Statement leaseHeld(const std::string& token);
// How long this token's lease still runs, in ms (LEFT_MS; no row: not held).
db::Statement leaseLeft(const std::string& token);
// Gives the lease up at once.
db::Statement leaseRelease(const std::string& token);
// A relay on standby says so on its attachment (a context variable of its
// session, seen through the monitoring tables; nothing is written).
db::Statement standbyMark(const std::string& token);
// How many other relays stand by now (N): attachments other than this one
// marked by another token.
db::Statement standbyOthers(const std::string& token);

// ---- Ticket records, tablet database -----------------------------------------
//
// Every kitchen ticket and bill check the relay sends, with its text as
// sent and its state: 'S' sent, 'W' waiting to be sent again, 'F' failed for
// good (waited too long), 'D' discarded by the operator.

inline constexpr const char* kTicketsTable = "GUSTEL_TICKETS";
// Defined in data/tables/Tickets.cpp, made by ensureTicketsTable
// (data/Tables.h). The text's length (TAMANHO) is kept to check a re-sending
// against.

struct TicketInsert {
    char kind = 'K';  // 'K' kitchen ticket, 'B' bill check
    std::string table, waiter;
    int slot = 0, sending = 1;
    std::string destination;
    std::string text;       // the lines, each ended by CR LF
    std::string itemLines;  // positions of the item lines, comma separated
    int fontSize = 7;
    std::string monitor;  // a kitchen monitor sending's rows, to send it again
    int32_t lastItemId = 0;
    char state = 'S';
    int attempts = 1;
    std::string error, note;
    int32_t original = 0;  // the ticket a reprint repeats
};
db::Statement ticketInsert(const TicketInsert& t);
// Inserts the record through the transaction and returns its id.
int32_t insertTicket(db::Transaction& tx, const TicketInsert& t);
// A ticket record as stored.
struct StoredTicket {
    int32_t id = 0;
    std::tm moment{};
    char kind = 'K';
    std::string table, waiter;
    int slot = 0, sending = 1;
    std::string destination;
    char state = 'S';
    int attempts = 0;
    std::string error, note;
    int32_t original = 0;
    // Read with the text only (readTicket, readWaitingTickets).
    std::string text, itemLines, monitor;
    int fontSize = 7;
    int32_t lastItemId = 0;
    int64_t textLength = 0;  // the length of the text recorded
    long ageSeconds = 0;     // its age by the database server's clock (readWaitingTickets)
};
// The newest records, newest first, without their texts.
std::vector<StoredTicket> readRecentTickets(db::Connection& tablet, int limit);
std::optional<StoredTicket> readTicket(db::Connection& tablet, int32_t id);
// The waiting tickets, oldest first, with their texts.
std::vector<StoredTicket> readWaitingTickets(db::Connection& tablet);
// A waiting ticket fails for good.
db::Statement failWaitingTicket(int32_t id);
db::Statement ticketAttempt(int32_t id, bool sent, const std::string& destination, const std::string& error,
                            const std::string& note);
db::Statement ticketState(int32_t id, char state);
// Records past their keeping time that need nothing more: sent, discarded,
// failed. A waiting ticket is never removed.
db::Statement purgeTickets(int days);
struct TicketCounts {
    size_t waiting = 0, failed = 0;
};
TicketCounts readTicketCounts(db::Connection& tablet);

// ---- Kitchen screen, tablet database ------------------------------------------
//
// The kitchen screen shows the kitchen tickets recorded in GUSTEL_TICKETS;
// a ticket the kitchen has bumped ("Pronto") has a row in GUSTEL_TELA, which
// a recall ("Voltar") removes.

inline constexpr const char* kScreenTable = "GUSTEL_TELA";
// Defined in data/tables/Screen.cpp, made by ensureScreenTable
// (data/Tables.h).
// A kitchen ticket as the screen lists it: the record without its text
// (readTicket has it), and when it was bumped (bumped false for an open one).
struct ScreenTicket {
    StoredTicket ticket;
    bool bumped = false;
    std::tm bumpedAt{};
};
// The open kitchen tickets recorded in the last `hours` hours, oldest first,
// at most `limit`: first sendings, no reprints, not bumped.
std::vector<ScreenTicket> readOpenScreenTickets(db::Connection& tablet, int hours, int limit);
// The most recently bumped kitchen tickets, newest bump first.
std::vector<ScreenTicket> readBumpedScreenTickets(db::Connection& tablet, int limit);
// Whether `id` is a kitchen ticket the screen may show.
bool screenTicketExists(db::Connection& tablet, int32_t id);
db::Statement bumpScreenTicket(int32_t id);
db::Statement recallScreenTicket(int32_t id);

}  // namespace gustel::sql
