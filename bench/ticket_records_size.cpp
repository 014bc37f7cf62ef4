// ticket-records-size: how large the ticket records grow, and whether
// removing the records past their keeping time bounds them. Creates a
// tablet database on the local server with forced writes, as in an install
// folder, and its ticket records table; then, in each round, records 10,000
// kitchen tickets of a usual size (ten items, their monitor rows), ages
// them past the keeping time and removes them with the program's own
// statement. Prints the file's size after each step and ends with
// "ticket records: 10000 tickets X KB, after the age limit Y KB, after N rounds Z KB".
// Fails when a later round grows the file by more than a tenth of the
// first round's size: the space of removed records must be used again.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "Counts.h"
#include "TestDatabases.h"
#include "data/Firebird.h"
#include "data/Statements.h"
#include "data/Tables.h"
#include "relay/TicketRecords.h"

namespace {

using namespace gustel;

constexpr int kTickets = 10000;
constexpr int kRounds = 3;
constexpr int kPerTransaction = 100;

using test::count;
using test::exec;

// A kitchen ticket of ten items as the relay records it.
sql::TicketInsert usualTicket(int n) {
    sql::TicketInsert t;
    t.table = std::to_string(100000 + n % 60);
    t.waiter = "Garcom " + std::to_string(n % 12);
    t.slot = 1 + n % 4;
    t.destination = "Impressora A Cozinha (1)";
    std::string text = "         COZINHA\r\n12/12/2026 - 21:14:05\r\nK1 COMANDA/MESA.:" + t.table +
                       " Garcom :" + t.waiter + "\r\n----------------------------------------\r\n";
    std::string monitor;
    for (int i = 0; i < 10; ++i) {
        const std::string item = "1 X  FILE A PARMEGIANA COM FRITAS " + std::to_string(i);
        text += item + "\r\n  - sem cebola, bem passado\r\n";
        monitor += std::to_string(n * 10 + i) + "|" + t.table + "|" + std::to_string(t.slot) + "|" +
                   std::to_string(n % 12) + "|10" + std::to_string(i) + "|" + item + "|sem cebola|42,5|1\n";
        t.itemLines += (i ? "," : "") + std::to_string(4 + 2 * i);
    }
    t.text = text + std::string(7, '\r') + "\n";
    t.monitor = monitor;
    t.lastItemId = n * 10 + 9;
    return t;
}

long kilobytes(const std::string& path) { return static_cast<long>(std::filesystem::file_size(path) / 1024); }

}  // namespace

int main() {
    try {
        test::TestFolder folder;
        const std::string path = folder.file("tablet.fdb");
        db::Connection tablet(test::createDatabase("tablet", path, test::Writes::Forced), test::kUser,
                              test::kPassword);
        sql::ensureTicketsTable(tablet);
        const long empty = kilobytes(path);
        std::printf("empty tablet database with the records table: %ld KB\n", empty);

        long firstFull = 0, firstPurged = 0, last = 0;
        for (int round = 1; round <= kRounds; ++round) {
            for (int n = 0; n < kTickets; n += kPerTransaction) {
                db::Transaction group(tablet);
                for (int i = n; i < n + kPerTransaction; ++i) group.exec(sql::ticketInsert(usualTicket(i)));
                group.commit();
            }
            const long full = kilobytes(path);
            // Past the keeping time, then removed as the relay removes them;
            // the count reads the table through, which frees the old versions.
            exec(tablet, "update GUSTEL_TICKETS set MOMENT = dateadd(" + std::to_string(-(kKeepDays + 1)) +
                             " day to MOMENT)");
            db::exec(tablet, sql::purgeTickets(kKeepDays));
            const long left = count(tablet, "select count(*) as n from GUSTEL_TICKETS");
            const long purged = kilobytes(path);
            std::printf(
                "round %d: %d more tickets recorded, file %ld KB; after the age limit %ld KB, %ld records "
                "left\n",
                round, kTickets, full, purged, left);
            if (left != 0) {
                std::fprintf(stderr,
                             "ticket-records-size: %ld records past the keeping time were not removed\n",
                             left);
                return 1;
            }
            if (round == 1) {
                std::printf("  %.0f bytes of file a ticket\n", (full - empty) * 1024.0 / kTickets);
                firstFull = full;
                firstPurged = purged;
            }
            last = full;
        }
        std::printf("ticket records: %d tickets %ld KB, after the age limit %ld KB, after %d rounds %ld KB\n",
                    kTickets, firstFull, firstPurged, kRounds, last);
        if (last - firstFull > (firstFull - empty) / 10) {
            std::fprintf(stderr, "ticket-records-size: the file grew by %ld KB after the first round\n",
                         last - firstFull);
            return 1;
        }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ticket-records-size: %s\n", e.what());
        return 1;
    }
}
