#pragma once
// Notifications of a Firebird event (POST_EVENT) on an attachment of their
// own: a thread of the listener attaches, registers for the event, registers
// again after every notification (a registration is good for one), checks
// now and then that the attachment is alive, and attaches again after a
// loss, with a growing pause between tries. The relay's connection goes on
// running statements meanwhile; the two never share an attachment.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace gustel::db {

struct EventListenerTiming {
    // How long the attachment may stay quiet before it is asked whether it
    // is still there.
    std::chrono::milliseconds liveness{2000};
    // The pause before attaching again after a loss; it doubles up to
    // maxRetry while the tries fail.
    std::chrono::milliseconds firstRetry{500};
    std::chrono::milliseconds maxRetry{20000};
};

class EventListener {
public:
    enum class Signal {
        Posted,     // the event was posted (at least once) since the last signal
        Listening,  // attached and registered, at the start or after a loss
        Lost,       // the attachment is gone or cannot be had; detail says why
    };
    // Called on the listener's own thread: it must return quickly and must
    // not call into the listener. A Posted signal is given for every
    // notification whose count went up; the server's first answer to a new
    // attachment's registration only gives the count to start from.
    using Callback = std::function<void(Signal, const std::string& detail)>;

    EventListener(std::string databaseText, std::string user, std::string password, std::string eventName,
                  Callback callback, EventListenerTiming timing = {});
    // Cancels the registration, detaches and ends the thread.
    ~EventListener();
    EventListener(const EventListener&) = delete;
    EventListener& operator=(const EventListener&) = delete;

    // Starts the thread; signals follow.
    void start();
    // Attached and registered now.
    bool listening() const;
    // The server's number of the listener's attachment (MON$ATTACHMENT_ID),
    // 0 while it has none.
    int64_t attachmentId() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// The event parameter block of one event: version 1, the name's length, the
// name, the count as 4 bytes, least significant first.
std::vector<unsigned char> eventBlock(const std::string& name, uint32_t count);
// The count of the named event in a block as the server returns it; none
// when the block is malformed or does not name the event.
std::optional<uint32_t> eventCount(const std::vector<unsigned char>& block, const std::string& name);

}  // namespace gustel::db
