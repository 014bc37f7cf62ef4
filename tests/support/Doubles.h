#pragma once
// Test doubles of the core's outside interfaces: the screen, the printers,
// the preview window; with those of the platform (message box, clock).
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
    void sendingFailed(const std::string& d, const std::string& e) override { failures.emplace_back(d, e); }
    void sendingSucceeded(const std::string& d) override { successes.push_back(d); }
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

struct RecordingPreview : PreviewWindow {
    std::vector<TicketBuffer> shown;
    void show(const TicketBuffer& t) override { shown.push_back(t); }
};

}  // namespace gustel::test
