#pragma once
// Test doubles of the core's outside interfaces: the screen, the printers,
// the preview window; with those of the platform (message box, clock).
// Header-only: the benchmarks and the tools use them too.
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "PlatformDoubles.h"
#include "output/Devices.h"
#include "relay/Destinations.h"

namespace gustel::test {

// The settings screen as its controls number them: selectors 1 (bill
// checks) to 5, address boxes 0 (bill checks) to 4; kitchen slots 1 to 4 use
// selector slot + 1 and address box slot, slot 5 selector 2 and box 1, its
// second sending selector 3 and box 2.
struct FakeScreen : Destinations, SendingReports {
    std::string selectors[6];  // index 1..5
    std::string feed = "7";
    std::string addresses[5];
    std::vector<std::pair<std::string, std::string>> failures;  // destination, error
    std::vector<std::string> successes;
    BackupSettings backup;  // the program settings' backups and limits
    // Whether the sendings' reports are kept in failures and successes: a
    // benchmark or a tool that runs long keeps none.
    bool keepReports = true;
    // Called with each failure as well, when given.
    std::function<void(const std::string&, const std::string&)> onFailure;

    // Every kitchen sending (slots 1 to 5, both sendings of slot 5) to
    // kitchen, bill checks to bill.
    static FakeScreen allTo(const std::string& kitchen, const std::string& bill) {
        FakeScreen screen;
        screen.selectors[1] = bill;
        for (int s = 2; s <= 5; ++s) screen.selectors[s] = kitchen;
        return screen;
    }

    static int selectorOf(int slot, int sending) { return slot == 5 ? (sending == 2 ? 3 : 2) : slot + 1; }
    static int boxOf(int slot, int sending) { return slot == 5 ? (sending == 2 ? 2 : 1) : slot; }
    std::string kitchenDestination(int slot, int sending) const override {
        return selectors[selectorOf(slot, sending)];
    }
    std::string billDestination() const override { return selectors[1]; }
    Address addressFor(int slot, int sending) const override {
        const int box = boxOf(slot, sending);
        return {addresses[box], "Imp " + std::to_string(box)};
    }
    Address billAddress() const override { return {addresses[0], "Imp 0"}; }
    std::string feedLines() const override { return feed; }
    BackupSettings backupSettings() const override { return backup; }
    void sendingFailed(const std::string& d, const std::string& e) override {
        if (keepReports) failures.emplace_back(d, e);
        if (onFailure) onFailure(d, e);
    }
    void sendingSucceeded(const std::string& d) override {
        if (keepReports) successes.push_back(d);
    }
};

struct RecordingPrinters : Printers {
    struct Job {
        std::string printer;  // name printed on ("" for none)
        std::vector<std::string> lines;
        std::string fontFace;
        int fontSize = 0;
    };
    std::vector<std::string> installed;
    int defaultPosition = -1;  // position of the default printer, -1: none
    bool failAll = false;
    std::vector<std::string> failing;  // printers whose jobs fail
    std::vector<Job> jobs;

    std::vector<std::string> names() override { return installed; }
    void print(int position, const std::vector<std::string>& lines, const std::string& face,
               int size) override {
        if (failAll) throw std::runtime_error("printer failure");
        int p = position >= 0 ? position : defaultPosition;
        if (p < 0 || p >= static_cast<int>(installed.size())) throw std::runtime_error("No default printer");
        for (const auto& name : failing)
            if (name == installed[static_cast<size_t>(p)]) throw std::runtime_error("printer failure");
        jobs.push_back({installed[static_cast<size_t>(p)], lines, face, size});
    }
};

// Printers that print nothing and name none.
struct NoPrinters : Printers {
    std::vector<std::string> names() override { return {}; }
    void print(int, const std::vector<std::string>&, const std::string&, int) override {}
};

// Keeps every ticket shown; onShow, when given, runs while the window is
// open (it may look at the databases, or throw as a failing window would).
struct RecordingPreview : PreviewWindow {
    std::vector<TicketBuffer> shown;
    std::function<void()> onShow;
    void show(const TicketBuffer& t) override {
        shown.push_back(t);
        if (onShow) onShow();
    }
};

// Shows nothing and keeps nothing.
struct NoPreview : PreviewWindow {
    void show(const TicketBuffer&) override {}
};

}  // namespace gustel::test
