#pragma once
// Two relays on one pair of databases, as on two computers of one bar: two
// install folders (the second names the first one's database files through
// links), each program with its own runtime folder (the single-instance
// lock) and its own kitchen pipe, so that every ticket is seen with the
// relay that sent it. Orders come from a thread of the test, one every
// second or as many as asked; the counts say what reached the main database
// and the kitchen.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Counts.h"
#include "Programs.h"
#include "Query.h"
#include "TestDatabases.h"
#include "TicketPipe.h"
#include "TicketText.h"
#include "data/Firebird.h"

namespace gustel::test {

using Clock = std::chrono::steady_clock;

inline double secondsBetween(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

inline int setting(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::atoi(v) : fallback;
}

// A TCP relay to the local database server that holds every chunk back for
// a while in each direction: a main database far away.
class SlowProxy {
public:
    SlowProxy(int targetPort, int delayMs) : target_(targetPort), delayMs_(delayMs) {
        listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = 0;
        const int one = 1;
        ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listen_, 16) != 0)
            throw std::runtime_error("proxy: cannot listen");
        socklen_t len = sizeof a;
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        acceptor_ = std::thread([this] { acceptLoop(); });
    }
    ~SlowProxy() {
        stop_ = true;
        acceptor_.join();
        std::lock_guard<std::mutex> lock(mutex_);
        for (std::thread& t : pumps_) t.join();
        ::close(listen_);
    }
    int port() const { return port_; }

private:
    void acceptLoop() {
        while (!stop_) {
            pollfd p{listen_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            const int client = ::accept(listen_, nullptr, nullptr);
            if (client < 0) continue;
            const int server = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            a.sin_port = htons(static_cast<uint16_t>(target_));
            if (::connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
                ::close(client);
                ::close(server);
                continue;
            }
            std::lock_guard<std::mutex> lock(mutex_);
            pumps_.emplace_back([this, client, server] { pump(client, server); });
            pumps_.emplace_back([this, client, server] { pump(server, client); });
        }
    }
    // One direction; the first side to end closes both.
    void pump(int from, int to) {
        char buf[65536];
        while (!stop_) {
            pollfd p{from, POLLIN, 0};
            const int r = ::poll(&p, 1, 50);
            if (r == 0) continue;
            const ssize_t n = r > 0 ? ::read(from, buf, sizeof buf) : -1;
            if (n <= 0) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs_));
            ssize_t done = 0;
            while (done < n) {
                const ssize_t w = ::send(to, buf + done, static_cast<size_t>(n - done), MSG_NOSIGNAL);
                if (w <= 0) break;
                done += w;
            }
            if (done < n) break;
        }
        ::shutdown(from, SHUT_RDWR);
        ::shutdown(to, SHUT_RDWR);
    }

    int target_, delayMs_, listen_ = -1, port_ = 0;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<std::thread> pumps_;
    std::thread acceptor_;
};

class TwoRelays {
public:
    // serverAddress: the client library's answer to question 6 ("nil": the
    // main database on the local path).
    explicit TwoRelays(const std::string& serverAddress = "nil") {
        std::string sql = "INSERT INTO vendedor (codigo, Nome) VALUES (1, 'Ana');";
        for (const auto& t : tables)
            sql += "INSERT INTO CabMesa (mesa, vendedor, STATUS) VALUES ('" + t + "', 1, 0);";
        runIsql(mainText, sql);
        for (const char* name : {"VELMGUSTEL16.FDB", "VELMPALMS.FDB"})
            if (::symlink(folders[0].file(name).c_str(), folders[1].file(name).c_str()) != 0)
                throw std::runtime_error("cannot link the database files");
        for (int i = 0; i < 2; ++i) {
            const TestFolder& f = folders[i];
            writeLines(f.file("VelmClientServ.ini"), {serverAddress, "Bar"});
            // Slot 1 prints to this folder's pipe; the other slots go nowhere.
            writeLines(f.file("ImpPalm.INI"),
                       {"Nao Imprimir", "Informar Porta", "7", "7", "Nao Imprimir", "Nao Imprimir",
                        "Nao Imprimir", "N", "", "", "", "", "", "9", "", f.file("k1.pipe"), "", "", ""});
            pipes[i] = std::make_unique<TicketPipe>(f.file("k1.pipe"));
        }
    }
    ~TwoRelays() { stopOrders(); }

    const std::vector<std::string> tables = {"000012", "000015", "000020"};
    TestFolder folders[2];
    const std::string mainText = createDatabase("main", folders[0].file("VELMGUSTEL16.FDB"));
    const std::string tabletText = createDatabase("tablet", folders[0].file("VELMPALMS.FDB"));
    std::unique_ptr<TicketPipe> pipes[2];

    std::vector<std::string> env(int i, const std::vector<std::string>& extra = {}) const {
        std::vector<std::string> e = {"VELMORA_BARES=" + folders[i].path(), "QT_QPA_PLATFORM=offscreen",
                                      "XDG_RUNTIME_DIR=" + folders[i].path()};
        e.insert(e.end(), extra.begin(), extra.end());
        return e;
    }
    std::unique_ptr<Program> start(int i, const std::string& logName, const std::vector<std::string>& extra = {},
                                   const std::string& program = "gustel-tablet") {
        return std::make_unique<Program>(folders[i].file(logName), env(i, extra), program);
    }

    db::Connection main{mainText, kUser, kPassword};
    db::Connection tablet{tabletText, kUser, kPassword};

    // The process holding a lease that runs; 0 when none does.
    long leaseHolder() {
        if (count(tablet,
                  "select count(*) as n from rdb$relations where rdb$relation_name = 'GUSTEL_LEASE'") == 0)
            return 0;
        db::Rows r = db::query(tablet,
                               "select PID from GUSTEL_LEASE where ID = 1 and TOKEN is not null and UNTIL > "
                               "current_timestamp");
        return r.empty() || r.at(0, "PID").isNull() ? 0 : static_cast<long>(r.at(0, "PID").asInteger());
    }

    // Writes one order of the items with these numbers (codes K<n>), slot 1.
    void writeOrder(db::Connection& c, const std::string& table, const std::vector<int>& items) {
        db::Transaction tx(c);
        for (int n : items) {
            const long id = count(c, "SELECT GEN_ID(GEN_TABLET_MESA, 1) AS n FROM RDB$DATABASE");
            tx.exec(
                "insert into mesa (id, mesa, imp, COZINHA, vend, Codigo, Nomep, Texto, Valor, Quant) values "
                "(" +
                std::to_string(id) + ", " + db::q(table) + ", '1', '9', '1', 'K" + std::to_string(n) +
                "', 'Item " + std::to_string(n) + "', '', 2.5, 1)");
        }
        tx.commit();
        std::lock_guard<std::mutex> lock(mutex_);
        for (int n : items) writtenAt_[n] = Clock::now();
        written_ += static_cast<int>(items.size());
    }
    // Orders of one to three items, one a second, from a thread, until
    // stopOrders().
    void startOrders(unsigned seed) {
        stop_ = false;
        writer_ = std::thread([this, seed] {
            std::mt19937 rng(seed);
            db::Connection c(tabletText, kUser, kPassword);
            while (!stop_) {
                std::vector<int> items;
                const int n = 1 + static_cast<int>(rng() % 3);
                for (int i = 0; i < n; ++i) items.push_back(next_++);
                writeOrder(c, tables[rng() % tables.size()], items);
                std::this_thread::sleep_for(std::chrono::milliseconds(1000));
            }
        });
    }
    void stopOrders() {
        stop_ = true;
        if (writer_.joinable()) writer_.join();
    }
    // The number the next item written gets.
    int nextItem() const { return next_; }
    int allocate(int n) {
        const int first = next_;
        next_ += n;
        return first;
    }
    int written() {
        std::lock_guard<std::mutex> lock(mutex_);
        return written_;
    }

    std::map<std::string, int> mainCodes() { return codesIn(main); }
    // Whether an item numbered `from` or later is in the main database.
    bool relayedFrom(int from) {
        for (const auto& [code, n] : mainCodes())
            if (code.size() > 1 && std::atoi(code.c_str() + 1) >= from) return true;
        return false;
    }
    long pending() { return count(tablet, "select count(*) as n from mesa where mesa <> 'EXCLUIR'"); }
    long journal() {
        if (count(tablet,
                  "select count(*) as n from rdb$relations where rdb$relation_name = 'GUSTEL_JOURNAL'") == 0)
            return 0;
        return count(tablet, "select count(*) as n from GUSTEL_JOURNAL");
    }
    // Every item written is in the main database and the tablet database
    // is empty of orders.
    bool allRelayed(int seconds) {
        return waitFor([&] { return pending() == 0 && journal() == 0; }, seconds);
    }

    // The kitchen tickets of both pipes, oldest first, each with the relay
    // (0, 1) that sent it.
    struct Ticket {
        Clock::time_point at;
        int relay = 0;
        std::string text;
    };
    std::vector<Ticket> tickets() {
        std::vector<Ticket> all;
        for (int i = 0; i < 2; ++i) {
            std::string text;
            std::vector<std::pair<size_t, Clock::time_point>> starts;
            for (const auto& c : pipes[i]->chunks()) {
                starts.push_back({text.size(), c.at});
                text += c.text;
            }
            size_t from = 0;
            for (const std::string& t : splitTickets(text)) {
                const size_t at = text.find(t, from);
                from = at + t.size();
                Clock::time_point when{};
                for (const auto& [offset, time] : starts)
                    if (offset <= at) when = time;
                all.push_back({when, i, t});
            }
        }
        std::sort(all.begin(), all.end(), [](const Ticket& a, const Ticket& b) { return a.at < b.at; });
        return all;
    }

    struct Figures {
        int items = 0, lost = 0, doubled = 0, unprinted = 0, repeatedLines = 0, repeatTickets = 0,
            markedTickets = 0, unmarkedRepeats = 0;
    };
    // Items 1 .. nextItem()-1: each in the main database once and on at
    // least one ticket; the tickets that repeat an item printed before, and
    // whether they say so.
    Figures figures(int from = 1) {
        Figures f;
        const auto inMain = mainCodes();
        std::map<std::string, int> printed;
        for (const Ticket& t : tickets()) {
            bool repeats = false;
            for (const auto& [code, n] : itemLineCounts(t.text)) {
                if (printed[code] > 0) repeats = true;
                printed[code] += n;
            }
            if (repeats) ++f.repeatTickets;
            if (markedAsRepeat(t.text)) ++f.markedTickets;
            if (repeats && !markedAsRepeat(t.text)) ++f.unmarkedRepeats;
        }
        for (int n = from; n < next_; ++n) {
            const std::string code = "K" + std::to_string(n);
            const int m = countOf(inMain, code);
            ++f.items;
            if (m == 0) ++f.lost;
            if (m > 1) f.doubled += m - 1;
            const int p = countOf(printed, code);
            if (p == 0) ++f.unprinted;
            if (p > 1) f.repeatedLines += p - 1;
        }
        return f;
    }

private:
    std::atomic<bool> stop_{true};
    std::atomic<int> next_{1};
    std::thread writer_;
    std::mutex mutex_;
    std::map<int, Clock::time_point> writtenAt_;
    int written_ = 0;
};

// Ends a program at once (SIGKILL), as a power cut would.
inline void killNow(Program& p) {
    if (p.pid <= 0) return;
    ::kill(p.pid, SIGKILL);
    ::waitpid(p.pid, nullptr, 0);
    p.pid = -1;
}

inline bool logSays(const Program& p, const std::string& words) {
    return p.output().find(words) != std::string::npos;
}

}  // namespace gustel::test
