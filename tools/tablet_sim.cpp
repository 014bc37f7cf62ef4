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

#include "data/Credentials.h"
#include "data/Firebird.h"
#include "platform/Codec.h"
#include "platform/Paths.h"

namespace {

using gustel::db::q;

const char* const kHelp =
    "Usage:\n"
    "  tablet-sim order --table T --waiter W --slot S --code C [--name N] [--price P] [--quant Q] [--text "
    "X]\n"
    "                   [--code C [--name N] ...]... [--db DATABASE]\n"
    "  tablet-sim bill --table T --persons P [--db DATABASE]\n"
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

struct Item {
    std::string codigo, nomep, texto;
    std::string valor = "0", quant = "1";
};

struct Arguments {
    std::string command;
    std::string database = gustel::paths::tabletDatabaseText();
    std::string table, waiter, slot, persons;
    bool haveTable = false, haveWaiter = false, haveSlot = false, havePersons = false;
    std::vector<Item> items;
};

Arguments parse(int argc, char** argv) {
    Arguments a;
    if (argc < 2) throw UsageError{"a command is needed: order or bill"};
    a.command = argv[1];
    if (a.command != "order" && a.command != "bill")
        throw UsageError{"unknown command \"" + a.command + "\""};
    for (int i = 2; i < argc; ++i) {
        const std::string opt = argv[i];
        if (opt == "--help" || opt == "-h") {
            std::fputs(kHelp, stdout);
            std::exit(0);
        }
        if (i + 1 >= argc) throw UsageError{opt + " needs a value"};
        const std::string value = argv[++i];
        auto item = [&]() -> Item& {
            if (a.command != "order") throw UsageError{opt + " belongs to order"};
            if (a.items.empty()) throw UsageError{opt + " must follow the --code of its item"};
            return a.items.back();
        };
        if (opt == "--db") {
            a.database = value;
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
    if (!a.haveTable) throw UsageError{"--table is needed"};
    if (a.command == "order") {
        if (!a.haveWaiter || !a.haveSlot) throw UsageError{"order needs --waiter and --slot"};
        if (a.items.empty()) throw UsageError{"order needs at least one --code"};
    } else if (!a.havePersons) {
        throw UsageError{"bill needs --persons"};
    }
    return a;
}

int32_t nextId(gustel::db::Connection& db) {
    gustel::db::Query gen(db);
    gen.setSql({"SELECT GEN_ID(GEN_TABLET_MESA,1) AS id FROM RDB$DATABASE"});
    gen.open();
    return gen.field("id").asInteger();
}

void run(const Arguments& a) {
    gustel::db::Connection db(a.database, gustel::db::kUser, gustel::db::kPassword);
    db.connect();
    gustel::db::Query insert(db);
    if (a.command == "bill") {
        const int32_t id = nextId(db);
        insert.setSql({"insert into mesa (id, mesa, COZINHA, Quant) values (" + q(std::to_string(id)) + ", " +
                       q(a.table) + ", '7', " + q(a.persons) + ")"});
        insert.execSql();
        std::printf("bill id=%d mesa=%s COZINHA=7 Quant=%s\n", id, cp1252ToUtf8(a.table).c_str(),
                    a.persons.c_str());
        return;
    }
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
    if (argc >= 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    try {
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
