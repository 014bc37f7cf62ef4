#pragma once
// The settings screen's values as the relay reads them: the current texts at
// the moment of use, saved or not. The relay never changes them.
#include <string>

namespace gustel {

class ScreenValues {
public:
    virtual ~ScreenValues() = default;
    // Text of ComboBox1 (n = 1, bill checks) to ComboBox5 (n = 5).
    virtual std::string selectorText(int n) const = 0;
    // Text of Edit22, the feed-line count.
    virtual std::string feedLinesText() const = 0;
    // Text of the address box Edit29 (n = 0, "Imp 0") to Edit33 (n = 4).
    virtual std::string addressText(int n) const = 0;
    // A kitchen sending to this destination failed and was swallowed /
    // succeeded: the main window shows the latest failure in its status
    // line until the next successful sending to that destination.
    virtual void sendingFailed(const std::string& destination, const std::string& error) = 0;
    virtual void sendingSucceeded(const std::string& destination) = 0;
};

}  // namespace gustel
