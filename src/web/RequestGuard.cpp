/*
 * Checks an HTTP connection's bytes as they arrive, through a small state machine. Header collects
 * bytes until "\r\n\r\n", Body skips a Content-Length's worth of bytes, and Upgraded and Refused
 * are final. feed drives the states and checks the method, the request line and the header size on
 * the way. headerComplete reads the header fields and chooses the next state. status and reason
 * turn a refusal into its answer, and a refused guard returns the same verdict on every later
 * feed.
 */
#include "web/RequestGuard.h"

#include <algorithm>
#include <charconv>

#include "platform/Text.h"

namespace gustel::web {

namespace {

// Method characters: ASCII letters, digits, '-' and '_'.
bool isToken(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// "METHOD SP target SP HTTP/1.x"
bool validRequestLine(const std::string& line) {
    // The method runs to the first space and must be 1 to 16 token characters; in "GET /x
    // HTTP/1.1", s1 is 3.
    const size_t s1 = line.find(' ');
    if (s1 == std::string::npos || s1 == 0 || s1 > 16) return false;
    for (size_t i = 0; i < s1; ++i)
        if (!isToken(line[i])) return false;
    const size_t s2 = line.find(' ', s1 + 1);
    // The target must not be empty and must start with '/' or '*'.
    if (s2 == std::string::npos || s2 == s1 + 1) return false;
    if (line[s1 + 1] != '/' && line[s1 + 1] != '*') return false;
    // Target bytes must be printable ASCII other than space: control bytes and bytes of 127 or
    // more refuse the line.
    for (size_t i = s1 + 1; i < s2; ++i)
        if (static_cast<unsigned char>(line[i]) <= 32 || static_cast<unsigned char>(line[i]) >= 127)
            return false;
    // Everything after the second space is the version, so a third space lands inside it and fails
    // the comparison.
    const std::string version = line.substr(s2 + 1);
    return version == "HTTP/1.1" || version == "HTTP/1.0";
}

}  // namespace

// Returns at the first refusal or upgrade, so bytes after that point in the same chunk are not
// examined.
RequestGuard::Verdict RequestGuard::feed(const char* data, size_t size) {
    size_t i = 0;
    while (i < size) {
        switch (state_) {
            case State::Refused: return refusal_;
            case State::Upgraded: return Verdict::Upgraded;
            case State::Body: {
                // Body bytes are skipped unread. Whatever follows the body in the chunk starts the
                // next request's header.
                const size_t take = std::min(bodyLeft_, size - i);
                bodyLeft_ -= take;
                i += take;
                if (bodyLeft_ == 0) state_ = State::Header;
                break;
            }
            case State::Header: {
                // Blank lines before a request are allowed (RFC 9112, 2.2).
                if (header_.empty() && (data[i] == '\r' || data[i] == '\n')) {
                    ++i;
                    break;
                }
                // One byte per turn of the loop, so every check below sees each new length of the
                // header.
                header_ += data[i++];
                // The method: a short token, then a blank; anything else is no
                // HTTP (binary data, a TLS hello), refused at once.
                if (header_.find(' ') == std::string::npos && header_.find('\n') == std::string::npos &&
                    (header_.size() > 16 || !isToken(header_.back()))) {
                    state_ = State::Refused;
                    refusal_ = Verdict::Malformed;
                    return refusal_;
                }
                // Checked on every byte, so the refusal comes at byte kMaxHeaderBytes + 1, however
                // much more is sent.
                if (header_.size() > kMaxHeaderBytes) {
                    state_ = State::Refused;
                    refusal_ = Verdict::HeaderTooLarge;
                    return refusal_;
                }
                // The request line alone shows a request that is no HTTP.
                if (header_.back() == '\n' && header_.find('\n') == header_.size() - 1) {
                    std::string line = header_.substr(0, header_.size() - 1);
                    if (!line.empty() && line.back() == '\r') line.pop_back();
                    if (!validRequestLine(line)) {
                        state_ = State::Refused;
                        refusal_ = Verdict::Malformed;
                        return refusal_;
                    }
                }
                // Only "\r\n\r\n" ends a header, so lines ended by a bare '\n' run on until the
                // size limit.
                if (header_.size() >= 4 && header_.compare(header_.size() - 4, 4, "\r\n\r\n") == 0) {
                    const Verdict v = headerComplete();
                    if (v != Verdict::Go && v != Verdict::Upgraded) {
                        state_ = State::Refused;
                        refusal_ = v;
                        return v;
                    }
                    // On Go, headerComplete has already set Body or Header, and the loop goes on
                    // with the next bytes.
                    if (v == Verdict::Upgraded) return v;
                }
                break;
            }
        }
    }
    if (state_ == State::Upgraded) return Verdict::Upgraded;
    return Verdict::Go;
}

// Reads each field line after the request line and stops at the empty line. Content-Length may
// repeat only with the same value: "5" twice passes, "5" and "6" is Malformed. Any
// Transfer-Encoding is refused, and Upgrade counts only when its case-folded value is "websocket".
RequestGuard::Verdict RequestGuard::headerComplete() {
    bool lengthSeen = false;
    size_t length = 0;
    bool upgrade = false;
    size_t start = header_.find("\r\n") + 2;
    while (start < header_.size()) {
        size_t end = header_.find("\r\n", start);
        if (end == std::string::npos || end == start) break;
        const std::string line = header_.substr(start, end - start);
        start = end + 2;
        const size_t colon = line.find(':');
        if (colon == std::string::npos || colon == 0) return Verdict::Malformed;
        const std::string name = text::foldCase(line.substr(0, colon));
        const std::string value = text::trim(line.substr(colon + 1));
        if (name == "content-length") {
            size_t v = 0;
            auto r = std::from_chars(value.data(), value.data() + value.size(), v);
            // A sign, a space or a trailing "a" in "12a" leaves r.ptr short, and a value too big
            // for size_t sets r.ec, so all of these are Malformed.
            if (value.empty() || r.ec != std::errc() || r.ptr != value.data() + value.size())
                return Verdict::Malformed;
            if (lengthSeen && v != length) return Verdict::Malformed;
            lengthSeen = true;
            length = v;
        } else if (name == "transfer-encoding") {
            return Verdict::ChunkedRefused;
        } else if (name == "upgrade" && text::foldCase(value) == "websocket") {
            upgrade = true;
        }
    }
    // The header is cleared before any verdict, and the body limit is checked before the upgrade,
    // so an upgrade that also declares a 65 KB body is refused.
    header_.clear();
    if (length > kMaxBodyBytes) return Verdict::BodyTooLarge;
    if (upgrade) {
        state_ = State::Upgraded;
        return Verdict::Upgraded;
    }
    bodyLeft_ = length;
    // Zero length goes straight back to Header for the next request.
    state_ = length ? State::Body : State::Header;
    return Verdict::Go;
}

int RequestGuard::status(Verdict v) {
    switch (v) {
        case Verdict::HeaderTooLarge: return 431;
        case Verdict::BodyTooLarge: return 413;
        case Verdict::ChunkedRefused: return 411;
        // Malformed and any other verdict answer 400.
        default: return 400;
    }
}

const char* RequestGuard::reason(Verdict v) {
    switch (v) {
        case Verdict::HeaderTooLarge: return "Request Header Fields Too Large";
        case Verdict::BodyTooLarge: return "Content Too Large";
        case Verdict::ChunkedRefused: return "Length Required";
        default: return "Bad Request";
    }
}

}  // namespace gustel::web
