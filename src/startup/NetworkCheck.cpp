/*
 * Derives the server address from the library's answer. An unusable answer leaves the settings
 * file untouched. A usable one gives way to the file's first line, or is written into a new file.
 * The result is logged and returned, and is empty when it is too short.
 */
#include "startup/NetworkCheck.h"

#include <exception>

#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/Text.h"

namespace gustel {

namespace {

bool usable(const std::string& address) { return text::trim(address).size() >= kMinServerAddressLength; }

// The address the network settings file gives for a usable answer.
std::string fromSettingsFile(const std::string& answer) {
    const std::string path = paths::networkSettingsFile();
    if (files::exists(path)) {
        std::string first = text::lineAt(files::readLines(path), 0);
        return text::trim(first).empty() ? answer : first;
    }
    files::writeAllSafely(path, files::joinCrLf({answer}));
    return answer;
}

}  // namespace

std::string networkCheck(const std::optional<std::string>& answer6, MessageBox& errors) {
    const std::string answer = answer6.value_or(std::string());
    std::string address = answer;
    std::string candidate = answer;
    // "nil" counts as no answer, the same as an empty one.
    if (text::trim(candidate) == "nil") candidate.clear();
    if (!usable(candidate)) candidate.clear();
    if (!candidate.empty()) {
        try {
            address = fromSettingsFile(answer);
        } catch (const std::exception& e) {
            errors.show(e.what());
            // A file that cannot be read or written leaves the library's answer as the address,
            // after showing the error.
            address = answer;
        }
    }
    // The file's line is checked too: "  abc " trims to 3 characters, fewer than 6, so the address
    // becomes empty.
    if (!usable(address)) address.clear();
    logLine(address.empty()
                ? std::string("Sem endere\xE7o de servidor de banco de dados: o banco principal \xE9 local")
                : "Endere\xE7o do servidor de banco de dados: " + address);
    return address;
}

}  // namespace gustel
