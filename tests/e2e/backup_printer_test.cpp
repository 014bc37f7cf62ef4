// The built program with printer slot 1 on an ESC/POS address where nothing
// listens and a named pipe as the slot's backup (gustel-tablet.ini,
// reserva/imp1), while orders come in one a second: every order reaches the
// kitchen through the backup, once, each ticket marked as the backup's, and
// the time from an order to its ticket is at most reserva/segundos + 6 s
// (p95). Prints the figures.
//
// GUSTEL_BACKUP_RUN_SECONDS (default 40) sets how long orders come in; the
// full run is two minutes:
//   GUSTEL_BACKUP_RUN_SECONDS=120 build/tests/e2e_backup_printer_test
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "Programs.h"
#include "RelayInstall.h"
#include "FakeEscPosPrinter.h"
#include "TicketPipe.h"
#include "TicketText.h"
#include "platform/Files.h"

using namespace gustel;
using test::closedPort;
using Steady = std::chrono::steady_clock;

namespace {


int setting(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::atoi(v) : fallback;
}

size_t occurrences(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

}  // namespace

TEST(BackupPrinter, EveryOrderReachesTheKitchenThroughTheBackup) {
    const int runSeconds = setting("GUSTEL_BACKUP_RUN_SECONDS", 40);
    constexpr int kFailOverSeconds = 20;

    test::RelayInstall install;
    const std::string primary = "escpos://127.0.0.1:" + std::to_string(closedPort());
    install.sendTo(1, primary);
    const std::string pipe = install.file("reserva.pipe");
    test::TicketPipe backup(pipe);
    files::writeAllSafely(
        install.file("gustel-tablet.ini"),
        "[reserva]\nimp1=" + pipe + "\nsegundos=" + std::to_string(kFailOverSeconds) + "\n[tela]\nporta=0\n");

    test::Program program(install.file("program.log"), install.env());
    std::map<std::string, Steady::time_point> ordered;
    const auto start = Steady::now();
    for (int n = 1; Steady::now() - start < std::chrono::seconds(runSeconds); ++n) {
        const std::string code = "B" + std::to_string(n);
        install.write({{install.nextTabletId(), "000012", "1", "1", code, "Item " + code}});
        ordered[code] = Steady::now();
        std::this_thread::sleep_until(start + std::chrono::seconds(n));
    }
    auto received = [&] { return test::itemLineCounts(backup.text()); };
    ASSERT_TRUE(test::waitFor([&] { return received().size() == ordered.size(); }, kFailOverSeconds + 30))
        << install.log();
    ASSERT_TRUE(install.completeCycles(1, 30)) << install.log();
    ASSERT_TRUE(program.running());

    // When each order's item line first arrived.
    std::map<std::string, Steady::time_point> arrived;
    std::string text;
    for (const auto& chunk : backup.chunks()) {
        text += chunk.text;
        for (const auto& [code, n] : test::itemLineCounts(text)) arrived.emplace(code, chunk.at);
    }
    std::vector<double> latencies;
    for (const auto& [code, at] : ordered) {
        ASSERT_TRUE(arrived.count(code)) << code;
        latencies.push_back(std::chrono::duration<double>(arrived[code] - at).count());
    }
    std::sort(latencies.begin(), latencies.end());
    auto p = [&](double q) {
        return latencies[static_cast<size_t>(q * static_cast<double>(latencies.size() - 1))];
    };

    const auto counts = received();
    int doubled = 0;
    for (const auto& [code, n] : counts) doubled += n > 1;
    const std::string all = backup.text();
    const size_t tickets = occurrences(all, "*******  Controle Cozinha  ********");
    const size_t marked =
        occurrences(all, "*** IMPRESSORA RESERVA ***\r\n*******  Controle Cozinha  ********");
    const auto main = install.mainCodes();
    int mainDoubled = 0;
    for (const auto& [code, n] : main) mainDoubled += n != 1;
    std::printf(
        "backup run: %zu orders in %d s, %zu on the backup (%zu tickets, %zu marked), %d doubled, main %zu "
        "(%d not once); order to backup ticket s: min %.1f, median %.1f, p95 %.1f, max %.1f (limit %d)\n",
        ordered.size(), runSeconds, counts.size(), tickets, marked, doubled, main.size(), mainDoubled, p(0),
        p(0.5), p(0.95), p(1), kFailOverSeconds + 6);

    EXPECT_EQ(counts.size(), ordered.size());
    EXPECT_EQ(doubled, 0);
    EXPECT_EQ(marked, tickets);
    EXPECT_EQ(main.size(), ordered.size());
    EXPECT_EQ(mainDoubled, 0);
    EXPECT_LE(p(0.95), kFailOverSeconds + 6.0);
    const std::string log = install.log();
    EXPECT_NE(log.find("Impressora 1 (" + primary + ")"), std::string::npos) << log;
    EXPECT_NE(log.find("tickets para Reserva 1 (" + pipe + ")"), std::string::npos) << log;
}
