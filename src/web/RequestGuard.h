#pragma once
// The limits every HTTP connection of the web server is held to, checked on
// the bytes as they arrive, before the HTTP server parses them: a request
// line and header of at most 8 KB, a body of at most 64 KB (Content-Length
// only: no chunked bodies), a request line of the form "METHOD target
// HTTP/1.x". A connection that breaks them gets its 4xx answer and is
// closed. A WebSocket upgrade ends the checks: from there on the WebSocket
// takes the connection, with its own message limit.
#include <cstddef>
#include <string>

namespace gustel::web {

inline constexpr size_t kMaxHeaderBytes = 8 * 1024;
inline constexpr size_t kMaxBodyBytes = 64 * 1024;

class RequestGuard {
public:
    enum class Verdict { Go, Upgraded, Malformed, HeaderTooLarge, BodyTooLarge, ChunkedRefused };

    // Takes the next bytes of the connection. Go: go on; Upgraded: no more
    // checks; any other verdict is final.
    Verdict feed(const char* data, size_t size);
    Verdict feed(const std::string& bytes) { return feed(bytes.data(), bytes.size()); }
    // Between two requests (nothing of a request received yet).
    bool idle() const { return state_ == State::Header && header_.empty(); }

    // The status line and text answering a refused connection.
    static int status(Verdict v);
    static const char* reason(Verdict v);

private:
    enum class State { Header, Body, Upgraded, Refused };
    Verdict headerComplete();

    State state_ = State::Header;
    std::string header_;
    size_t bodyLeft_ = 0;
    Verdict refusal_ = Verdict::Go;
};

}  // namespace gustel::web
