// The web server's limits on what a connection sends, from a table of byte
// streams: each either goes on (a request, several, an upgrade) or ends in
// its refusal, whichever way the bytes are cut into pieces.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "web/RequestGuard.h"

using gustel::web::kMaxBodyBytes;
using gustel::web::kMaxHeaderBytes;
using gustel::web::RequestGuard;
using V = RequestGuard::Verdict;

namespace {

struct Case {
    const char* name;
    std::string bytes;
    V verdict;
};

std::string get(const std::string& path = "/status") {
    return "GET " + path + " HTTP/1.1\r\nHost: x\r\n\r\n";
}
std::string post(size_t length, const std::string& body) {
    return "POST /cozinha/pronto HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(length) +
           "\r\n\r\n" + body;
}

std::vector<Case> cases() {
    return {
        {"one GET", get(), V::Go},
        {"three GETs on one connection", get() + get("/metrics") + get("/cozinha"), V::Go},
        {"POST with its body, then a GET", post(9, "{\"id\":12}") + get(), V::Go},
        {"body of exactly 64 KB", post(kMaxBodyBytes, std::string(kMaxBodyBytes, 'a')), V::Go},
        {"body one byte over 64 KB", post(kMaxBodyBytes + 1, ""), V::BodyTooLarge},
        {"Content-Length beyond any number",
         "POST / HTTP/1.1\r\nContent-Length: 99999999999999999999999\r\n\r\n", V::Malformed},
        {"negative Content-Length", "POST / HTTP/1.1\r\nContent-Length: -1\r\n\r\n", V::Malformed},
        {"two different Content-Lengths", "POST / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n",
         V::Malformed},
        {"chunked body", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
         V::ChunkedRefused},
        {"header of exactly 8 KB",
         "GET / HTTP/1.1\r\nX: " + std::string(kMaxHeaderBytes - 23, 'a') + "\r\n\r\n", V::Go},
        {"header over 8 KB", "GET / HTTP/1.1\r\nX: " + std::string(kMaxHeaderBytes, 'a') + "\r\n\r\n",
         V::HeaderTooLarge},
        {"endless header line", "GET / HTTP/1.1\r\nX: " + std::string(20000, 'a'), V::HeaderTooLarge},
        {"TLS hello", std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03\r\n\r\n", 15), V::Malformed},
        {"binary garbage without a line end", std::string(3000, '\x01'), V::Malformed},
        {"method of letters that never ends", std::string(100, 'G'), V::Malformed},
        {"no version", "GET /\r\n\r\n", V::Malformed},
        {"HTTP/2 preface", "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n", V::Malformed},
        {"target without slash", "GET status HTTP/1.1\r\n\r\n", V::Malformed},
        {"blank in target", "GET /a b HTTP/1.1\r\n\r\n", V::Malformed},
        {"header line without colon", "GET / HTTP/1.1\r\nno colon here\r\n\r\n", V::Malformed},
        {"second request malformed", get() + "BAD\r\n\r\n", V::Malformed},
        {"WebSocket upgrade, then frames",
         "GET /cozinha/ws HTTP/1.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n\r\n" +
             std::string(100000, '\x81'),
         V::Upgraded},
        {"blank lines before a request", "\r\n\r\n" + get(), V::Go},
    };
}

V feedAll(const std::string& bytes, size_t piece) {
    RequestGuard g;
    V last = V::Go;
    for (size_t i = 0; i < bytes.size(); i += piece) {
        last = g.feed(bytes.substr(i, piece));
        if (last != V::Go) break;
    }
    return last;
}

}  // namespace

TEST(RequestGuard, EachStreamEndsInItsVerdictHoweverItIsCut) {
    for (const Case& c : cases())
        for (size_t piece : {size_t(1), size_t(7), size_t(1460), size_t(1) << 20})
            EXPECT_EQ(feedAll(c.bytes, piece), c.verdict) << c.name << ", pieces of " << piece;
}

TEST(RequestGuard, ARefusalIsFinalAndAnsweredWith4xx) {
    RequestGuard g;
    EXPECT_EQ(g.feed(post(kMaxBodyBytes + 1, "")), V::BodyTooLarge);
    EXPECT_EQ(g.feed(get()), V::BodyTooLarge);
    EXPECT_EQ(RequestGuard::status(V::BodyTooLarge), 413);
    EXPECT_EQ(RequestGuard::status(V::HeaderTooLarge), 431);
    EXPECT_EQ(RequestGuard::status(V::Malformed), 400);
    EXPECT_EQ(RequestGuard::status(V::ChunkedRefused), 411);
}

TEST(RequestGuard, IdleBetweenRequestsOnly) {
    RequestGuard g;
    EXPECT_TRUE(g.idle());
    g.feed("GET / HT");
    EXPECT_FALSE(g.idle());
    g.feed("TP/1.1\r\n\r\n");
    EXPECT_TRUE(g.idle());
}
