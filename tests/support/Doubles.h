#pragma once
// Test doubles of the core's outside interfaces: the screen, the printers,
// the preview window; with those of the platform (message box, clock).
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "PlatformDoubles.h"
#include "output/Devices.h"
#include "relay/ScreenValues.h"

namespace gustel::test {

struct FakeScreen : ScreenValues {
    std::string selectors[6];  // index 1..5
    std::string feedLines = "7";
    std::string addresses[5];
    std::vector<std::pair<std::string, std::string>> failures;  // destination, error
    std::vector<std::string> successes;

    std::string selectorText(int n) const override { return selectors[n]; }
    std::string feedLinesText() const override { return feedLines; }
    std::string addressText(int n) const override { return addresses[n]; }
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
    std::vector<Job> jobs;

    std::vector<std::string> names() override { return installed; }
    void print(int position, const std::vector<std::string>& lines, const std::string& face,
               int size) override {
        if (failAll) throw std::runtime_error("printer failure");
        int p = position >= 0 ? position : defaultPosition;
        if (p < 0 || p >= static_cast<int>(installed.size())) throw std::runtime_error("No default printer");
        jobs.push_back({installed[static_cast<size_t>(p)], lines, face, size});
    }
};

struct RecordingPreview : PreviewWindow {
    std::vector<TicketBuffer> shown;
    void show(const TicketBuffer& t) override { shown.push_back(t); }
};

}  // namespace gustel::test
