// tablet-sim: writes rows into the tablet database as a waiter's tablet
// would: order items (COZINHA '9') and bill requests (COZINHA '7'). Row ids
// come from generator GEN_TABLET_MESA. Texts given on the command line in
// UTF-8 are stored as Windows-1252 bytes.
#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <system_error>
#include <vector>

#include "Query.h"
#include "data/Credentials.h"
#include "data/Firebird.h"
#include "data/Statements.h"
#include "platform/Codec.h"
#include "platform/Paths.h"
#include "relay/Journal.h"

namespace {

using gustel::db::q;

// Printed for --help and after every usage error.
const char* const kHelp =
    "Usage:\n"
    "  tablet-sim order --table T --waiter W --slot S --code C [--name N] [--price P] [--quant Q] [--text "
    "X]\n"
    "                   [--code C [--name N] ...]... [--db DATABASE]\n"
    "  tablet-sim bill --table T --persons P [--db DATABASE]\n"
    "  tablet-sim set-aside [--db DATABASE]\n"
    "  tablet-sim retry --id R [--db DATABASE]\n"
    "  tablet-sim discard --id R [--db DATABASE]\n"
    "  tablet-sim --help\n"
    "\n"
    "Writes rows into the tablet database's mesa table as a waiter's tablet does.\n"
    "\n"
    "order   one row per item (COZINHA '9') for table T (mesa, written as given: the\n"
    "        tablets write numeric tables in six digits, e.g. 000012), waiter code W\n"
    "        (vend) and printer slot S (imp, 0 to 5).\n"
    "        Each --code starts a new item; the --name (Nomep, default empty), --price\n"
    "        (Valor, default 0), --quant (Quant, default 1) and --text (Texto, the\n"
    "        complement, default empty) that follow it belong to that item. Several\n"
    "        items of one table, waiter and slot are written by repeating the group:\n"
    "          tablet-sim order --table 000012 --waiter 3 --slot 1 \\\n"
    "            --code 153 --name \"Suco de Laranja\" --price 12.5 --quant 2 --text \"sem gelo\" \\\n"
    "            --code 88 --name Pastel --price 12\n"
    "bill    one bill request (COZINHA '7') for table T (written exactly as the main\n"
    "        database's CabMesa holds it) shared by P persons (Quant).\n"
    "set-aside  lists the tablet rows the relay set aside (a value the main\n"
    "        database refuses, a waiter code that is no whole number...): id, when,\n"
    "        the error, and the row as the tablet wrote it. They stay in the tablet\n"
    "        database and no cycle touches them until one of these:\n"
    "retry   tablet row R goes through the relay again in the next cycle (after the\n"
    "        row or the main database was put right).\n"
    "discard tablet row R is removed from the tablet database, never relayed.\n"
    "\n"
    "Numbers are written with a point or a comma as decimal separator (12.5 or 12,5).\n"
    "Texts are taken as UTF-8 and stored as Windows-1252; characters that Windows-1252\n"
    "lacks are stored as '?'.\n"
    "--db     database text (default: this computer's server and VELMPALMS.FDB of the\n"
    "         install folder named by VELMORA_BARES).\n"
    "Every row written is printed, one line each. Exit status 0 on success, 1 on a\n"
    "database error, 2 on a usage error.\n";

using gustel::codec::cp1252ToUtf8;
using gustel::codec::utf8ToCp1252;

// Kept apart from std::exception so main can exit 2 on a bad command line and 1 on a database
// failure.
struct UsageError {
    std::string text;
};

// A number with a point or a comma, written back with a point in the
// shortest form that reads as the same double.
std::string numberText(const std::string& option, const std::string& value) {
    std::string v = value;
    for (char& c : v)
        if (c == ',') c = '.';
    double d = 0;
    const char* end = v.data() + v.size();
    auto [p, ec] = std::from_chars(v.data(), end, d);
    if (v.empty() || ec != std::errc() || p != end)
        throw UsageError{option + " needs a number, not \"" + value + "\""};
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, d);
    return std::string(buf, r.ptr);
}

// Values held as text ready to quote into the insert; the texts are already converted to
// Windows-1252 by parse.
struct Item {
    std::string codigo, nomep, texto;
    std::string valor = "0", quant = "1";
};

// The have* flags tell a missing option from one given an empty value.
struct Arguments {
    std::string command;
    std::string database = gustel::paths::tabletDatabaseText();
    std::string table, waiter, slot, persons;
    int32_t id = 0;
    bool haveId = false;
    bool haveTable = false, haveWaiter = false, haveSlot = false, havePersons = false;
    std::vector<Item> items;
};

// The command must come first. Each later option takes the next argument as its value, and --help
// anywhere prints the help and exits 0.
Arguments parse(int argc, char** argv) {
    Arguments a;
    if (argc < 2) throw UsageError{"a command is needed: order, bill, set-aside, retry or discard"};
    a.command = argv[1];
    const bool journalCommand = a.command == "set-aside" || a.command == "retry" || a.command == "discard";
    if (a.command != "order" && a.command != "bill" && !journalCommand)
        throw UsageError{"unknown command \"" + a.command + "\""};
    for (int i = 2; i < argc; ++i) {
        const std::string opt = argv[i];
        if (opt == "--help" || opt == "-h") {
            std::fputs(kHelp, stdout);
            std::exit(0);
        }
        // The value is consumed here, so an option never reads the next option as its own value.
        if (i + 1 >= argc) throw UsageError{opt + " needs a value"};
        const std::string value = argv[++i];
        // Per-item options are valid only with order and attach to the item opened by the latest
        // --code.
        auto item = [&]() -> Item& {
            if (a.command != "order") throw UsageError{opt + " belongs to order"};
            if (a.items.empty()) throw UsageError{opt + " must follow the --code of its item"};
            return a.items.back();
        };
        if (opt == "--db") {
            a.database = value;
        } else if (opt == "--id" && (a.command == "retry" || a.command == "discard")) {
            int32_t id = 0;
            auto [p, ec] = std::from_chars(value.data(), value.data() + value.size(), id);
            if (value.empty() || ec != std::errc() || p != value.data() + value.size())
                throw UsageError{"--id needs a whole number, not \"" + value + "\""};
            a.id = id;
            a.haveId = true;
        } else if (opt == "--table") {
            a.table = utf8ToCp1252(value);
            a.haveTable = true;
        } else if (opt == "--waiter" && a.command == "order") {
            a.waiter = utf8ToCp1252(value);
            a.haveWaiter = true;
        } else if (opt == "--slot" && a.command == "order") {
            a.slot = utf8ToCp1252(value);
            a.haveSlot = true;
        } else if (opt == "--persons" && a.command == "bill") {
            a.persons = numberText(opt, value);
            a.havePersons = true;
        } else if (opt == "--code" && a.command == "order") {
            a.items.push_back({});
            a.items.back().codigo = utf8ToCp1252(value);
        } else if (opt == "--name") {
            item().nomep = utf8ToCp1252(value);
        } else if (opt == "--price") {
            item().valor = numberText(opt, value);
        } else if (opt == "--quant") {
            item().quant = numberText(opt, value);
        } else if (opt == "--text") {
            item().texto = utf8ToCp1252(value);
        } else {
            throw UsageError{"unknown option " + opt + " for " + a.command};
        }
    }
    // set-aside needs no option; retry and discard need --id. None of them needs --table.
    if (journalCommand) {
        if (a.command != "set-aside" && !a.haveId) throw UsageError{a.command + " needs --id"};
        return a;
    }
    if (!a.haveTable) throw UsageError{"--table is needed"};
    if (a.command == "order") {
        if (!a.haveWaiter || !a.haveSlot) throw UsageError{"order needs --waiter and --slot"};
        if (a.items.empty()) throw UsageError{"order needs at least one --code"};
    } else if (!a.havePersons) {
        throw UsageError{"bill needs --persons"};
    }
    return a;
}

// Each call advances the generator by one, so every row gets its own id; RDB$DATABASE has one row,
// so the query yields one value.
int32_t nextId(gustel::db::Connection& db) {
    gustel::db::Query gen(db);
    gen.setSql({"SELECT GEN_ID(GEN_TABLET_MESA,1) AS id FROM RDB$DATABASE"});
    gen.open();
    return gen.field("id").asInteger();
}

// The rows set aside, one line each: id, when, error, then the row.
void listSetAside(gustel::db::Connection& db) {
    for (const gustel::JournalEntry& e : gustel::readJournal(db)) {
        if (e.state != 'X') continue;
        std::string row = "(gone)";
        gustel::db::Query t(db);
        t.setSql({gustel::sql::tabletRow(e.tabletId)});
        t.open();
        if (!t.eof()) {
            row = "mesa=" + t.field("mesa").asString() + " imp=" + t.field("imp").asString() +
                  " vend=" + t.field("vend").asString() + " Codigo=" + t.field("Codigo").asString() +
                  " Nomep=" + t.field("Nomep").asString() + " Valor=" + t.field("Valor").asString() +
                  " Quant=" + t.field("Quant").asString();
        }
        std::printf("set-aside id=%d at %s error=%s %s\n", e.tabletId, e.moment.c_str(),
                    cp1252ToUtf8(e.error).c_str(), cp1252ToUtf8(row).c_str());
    }
}

// Reads the whole journal; true only if some entry for this id is in state 'X'.
bool isSetAside(gustel::db::Connection& db, int32_t id) {
    for (const gustel::JournalEntry& e : gustel::readJournal(db))
        if (e.tabletId == id && e.state == 'X') return true;
    return false;
}

// Connects before any command.
void run(const Arguments& a) {
    gustel::db::Connection db(a.database, gustel::db::kUser, gustel::db::kPassword);
    db.connect();
    if (a.command == "set-aside") {
        listSetAside(db);
        return;
    }
    if (a.command == "retry" || a.command == "discard") {
        // Retry and discard refuse a row that is not set aside; the runtime_error ends the program
        // with status 1.
        if (!isSetAside(db, a.id))
            throw std::runtime_error("tablet row " + std::to_string(a.id) + " is not set aside");
        if (a.command == "retry")
            gustel::retrySetAsideRow(db, a.id);
        else
            gustel::discardSetAsideRow(db, a.id);
        std::printf("%s id=%d\n", a.command.c_str(), a.id);
        return;
    }
    // One query object is reused: its SQL is replaced before each insert.
    gustel::db::Query insert(db);
    if (a.command == "bill") {
        const int32_t id = nextId(db);
        // A bill row carries only id, table, COZINHA '7' and the persons in Quant; every value
        // goes through q.
        insert.setSql({"insert into mesa (id, mesa, COZINHA, Quant) values (" + q(std::to_string(id)) + ", " +
                       q(a.table) + ", '7', " + q(a.persons) + ")"});
        insert.execSql();
        std::printf("bill id=%d mesa=%s COZINHA=7 Quant=%s\n", id, cp1252ToUtf8(a.table).c_str(),
                    a.persons.c_str());
        return;
    }
    // One row per item, each with a fresh id, all sharing table, slot and waiter. Each row is
    // printed right after its insert, so rows already written show if a later one fails.
    for (const Item& it : a.items) {
        const int32_t id = nextId(db);
        insert.setSql(
            {"insert into mesa (id, mesa, imp, COZINHA, vend, Codigo, Nomep, Texto, Valor, Quant) values (" +
             q(std::to_string(id)) + ", " + q(a.table) + ", " + q(a.slot) + ", '9', " + q(a.waiter) + ", " +
             q(it.codigo) + ", " + q(it.nomep) + ", " + q(it.texto) + ", " + q(it.valor) + ", " +
             q(it.quant) + ")"});
        insert.execSql();
        std::printf(
            "order id=%d mesa=%s imp=%s COZINHA=9 vend=%s Codigo=%s Nomep=%s Texto=%s Valor=%s Quant=%s\n",
            id, cp1252ToUtf8(a.table).c_str(), cp1252ToUtf8(a.slot).c_str(), cp1252ToUtf8(a.waiter).c_str(),
            cp1252ToUtf8(it.codigo).c_str(), cp1252ToUtf8(it.nomep).c_str(), cp1252ToUtf8(it.texto).c_str(),
            it.valor.c_str(), it.quant.c_str());
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Handled before parse, which would otherwise take "--help" for an unknown command.
    if (argc >= 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    try {
        // parse runs before any connection, so a usage error never touches the database.
        run(parse(argc, argv));
    } catch (const UsageError& e) {
        std::fprintf(stderr, "tablet-sim: %s\n\n%s", e.text.c_str(), kHelp);
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tablet-sim: %s\n", e.what());
        return 1;
    }
    return 0;
}
