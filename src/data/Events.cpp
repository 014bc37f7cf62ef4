// The event listener over libfbclient's object interface.
//
// The client library calls the event callback on a thread of its own. The
// callback only copies the returned event block into a mailbox shared with
// the listener's thread and wakes it; every call into the client library
// (attach, register, ping, cancel, detach) is made by the listener's thread.
// Each registration has its own callback object and generation number, so a
// late call for a registration that was given up is recognised and dropped.
#include "data/Events.h"

#include <firebird/Interface.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

#include "data/Firebird.h"
#include "data/FirebirdClient.h"

namespace gustel::db {

using namespace Firebird;

namespace {

using fb::master;
using fb::formatStatus;

// A client call's error, with the client's own text.
struct CallFailed : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Runs f with a status that throws; a Firebird error becomes CallFailed.
template <class F>
auto call(F f) {
    ThrowStatusWrapper status(master()->getStatus());
    struct Disposer {
        ThrowStatusWrapper& s;
        ~Disposer() { s.dispose(); }
    } disposer{status};
    try {
        return f(&status);
    } catch (const FbException& e) {
        throw CallFailed(formatStatus(e.getStatus()));
    }
}

// What the client's event thread hands to the listener's thread.
struct Mailbox {
    std::mutex mutex;
    std::condition_variable wake;
    unsigned generation = 0;  // of the registration now pending
    bool fired = false;
    std::vector<unsigned char> block;  // as the server returned it; empty: the attachment is gone
    bool stop = false;
};

class Delivery final : public IEventCallbackImpl<Delivery, ThrowStatusWrapper> {
public:
    Delivery(std::shared_ptr<Mailbox> box, unsigned generation)
        : box_(std::move(box)), generation_(generation) {}

    void addRef() { refs_.fetch_add(1); }
    int release() {
        if (refs_.fetch_sub(1) == 1) {
            delete this;
            return 0;
        }
        return 1;
    }
    void eventCallbackFunction(unsigned length, const unsigned char* events) {
        std::lock_guard<std::mutex> lock(box_->mutex);
        if (generation_ != box_->generation) return;
        box_->fired = true;
        if (events && length)
            box_->block.assign(events, events + length);
        else
            box_->block.clear();
        box_->wake.notify_all();
    }

private:
    std::shared_ptr<Mailbox> box_;
    unsigned generation_;
    std::atomic<int> refs_{1};
};

constexpr unsigned char kEpbVersion1 = 1;

uint32_t littleEndian(const unsigned char* p, size_t n) {
    uint32_t v = 0;
    for (size_t i = n; i-- > 0;) v = (v << 8) | p[i];
    return v;
}

}  // namespace

std::vector<unsigned char> eventBlock(const std::string& name, uint32_t count) {
    if (name.empty() || name.size() > 255) throw std::invalid_argument("event name of 1 to 255 bytes");
    std::vector<unsigned char> b(2 + name.size() + 4);
    b[0] = kEpbVersion1;
    b[1] = static_cast<unsigned char>(name.size());
    for (size_t i = 0; i < name.size(); ++i) b[2 + i] = static_cast<unsigned char>(name[i]);
    for (size_t i = 0; i < 4; ++i) b[2 + name.size() + i] = static_cast<unsigned char>(count >> (8 * i));
    return b;
}

std::optional<uint32_t> eventCount(const std::vector<unsigned char>& block, const std::string& name) {
    if (block.empty() || block[0] != kEpbVersion1) return std::nullopt;
    size_t i = 1;
    while (i < block.size()) {
        const size_t len = block[i++];
        if (i + len + 4 > block.size()) return std::nullopt;
        const bool match = len == name.size() && std::memcmp(block.data() + i, name.data(), len) == 0;
        i += len;
        const uint32_t count = littleEndian(block.data() + i, 4);
        i += 4;
        if (match) return count;
    }
    return std::nullopt;
}

// ---------------------------------------------------------------------------

struct EventListener::Impl {
    std::string databaseText, user, password, eventName;
    Callback callback;
    EventListenerTiming timing;
    std::shared_ptr<Mailbox> box = std::make_shared<Mailbox>();
    std::thread thread;
    std::atomic<bool> listening{false};
    std::atomic<int64_t> attachmentId{0};

    // The listener's thread only.
    IAttachment* att = nullptr;
    IEvents* events = nullptr;      // the pending registration
    Delivery* delivery = nullptr;   // its callback
    std::optional<uint32_t> known;  // the count of the last notification
    // Callbacks of registrations given up with their attachment: kept until
    // the listener goes, so that a late call from the client finds them.
    std::vector<Delivery*> retired;

    ~Impl() {
        for (Delivery* d : retired) d->release();
    }

    void run();
    bool stopping();
    // Waits up to d; true when the listener is to stop.
    bool pause(std::chrono::milliseconds d);
    void attach();
    void registerEvent();
    void ping();
    // Gives up the registration and the attachment, without a word.
    void drop();
    void signal(Signal s, const std::string& detail = {}) {
        try {
            if (callback) callback(s, detail);
        } catch (...) {
            // the receiver's trouble is not the listener's
        }
    }
};

EventListener::EventListener(std::string databaseText, std::string user, std::string password,
                             std::string eventName, Callback callback, EventListenerTiming timing)
    : impl_(std::make_unique<Impl>()) {
    impl_->databaseText = std::move(databaseText);
    impl_->user = std::move(user);
    impl_->password = std::move(password);
    impl_->eventName = std::move(eventName);
    impl_->callback = std::move(callback);
    impl_->timing = timing;
    eventBlock(impl_->eventName, 0);  // a name the block can carry
}

EventListener::~EventListener() {
    {
        std::lock_guard<std::mutex> lock(impl_->box->mutex);
        impl_->box->stop = true;
        impl_->box->wake.notify_all();
    }
    if (impl_->thread.joinable()) impl_->thread.join();
}

void EventListener::start() {
    if (impl_->thread.joinable()) return;
    impl_->thread = std::thread([impl = impl_.get()] { impl->run(); });
}

bool EventListener::listening() const { return impl_->listening; }
int64_t EventListener::attachmentId() const { return impl_->attachmentId; }

bool EventListener::Impl::stopping() {
    std::lock_guard<std::mutex> lock(box->mutex);
    return box->stop;
}

bool EventListener::Impl::pause(std::chrono::milliseconds d) {
    std::unique_lock<std::mutex> lock(box->mutex);
    return box->wake.wait_for(lock, d, [this] { return box->stop; });
}

void EventListener::Impl::attach() {
    IProvider* provider = master()->getDispatcher();
    IXpbBuilder* dpb = nullptr;
    try {
        call([&](ThrowStatusWrapper* s) {
            dpb = master()->getUtilInterface()->getXpbBuilder(s, IXpbBuilder::DPB, nullptr, 0);
            dpb->insertString(s, isc_dpb_user_name, user.c_str());
            dpb->insertString(s, isc_dpb_password, password.c_str());
            dpb->insertInt(s, isc_dpb_sql_dialect, 3);
            // A plain path goes to the local server, never to an embedded
            // engine opening the file itself.
            dpb->insertString(s, isc_dpb_config, "Providers=Remote,Loopback");
            // A server that does not answer fails the attach after 10 s.
            dpb->insertInt(s, isc_dpb_connect_timeout, 10);
            att =
                provider->attachDatabase(s, databaseText.c_str(), dpb->getBufferLength(s), dpb->getBuffer(s));
        });
    } catch (...) {
        if (dpb) dpb->dispose();
        provider->release();
        throw;
    }
    dpb->dispose();
    provider->release();
    afterAttach();

    const unsigned char items[] = {isc_info_attachment_id, isc_info_end};
    unsigned char info[32] = {};
    call([&](ThrowStatusWrapper* s) { att->getInfo(s, sizeof items, items, sizeof info, info); });
    if (info[0] == isc_info_attachment_id) {
        const size_t len = littleEndian(info + 1, 2);
        if (len <= 4) attachmentId = littleEndian(info + 3, len);
    }
}

void EventListener::Impl::registerEvent() {
    const std::vector<unsigned char> block = eventBlock(eventName, known.value_or(0));
    unsigned generation;
    {
        std::lock_guard<std::mutex> lock(box->mutex);
        generation = ++box->generation;
        box->fired = false;
        box->block.clear();
    }
    auto* next = new Delivery(box, generation);
    try {
        events = call([&](ThrowStatusWrapper* s) {
            return att->queEvents(s, next, static_cast<unsigned>(block.size()), block.data());
        });
    } catch (...) {
        next->release();
        throw;
    }
    // The callback of the registration before is called no more.
    if (delivery) delivery->release();
    delivery = next;
}

void EventListener::Impl::ping() {
    call([&](ThrowStatusWrapper* s) { att->ping(s); });
}

void EventListener::Impl::drop() {
    listening = false;
    attachmentId = 0;
    CheckStatusWrapper status(master()->getStatus());
    if (events) {
        // A cancelled registration is released by the cancel itself.
        events->cancel(&status);
        if (status.getState() & IStatus::STATE_ERRORS) events->release();
        events = nullptr;
        status.init();
    }
    if (att) {
        att->detach(&status);
        if (status.getState() & IStatus::STATE_ERRORS) att->release();
        att = nullptr;
    }
    status.dispose();
    if (delivery) retired.push_back(delivery);
    delivery = nullptr;
    known.reset();
}

void EventListener::Impl::run() {
    bool lost = false;  // a loss was signalled and no Listening since
    std::chrono::milliseconds retry = timing.firstRetry;
    for (;;) {
        if (!att) {
            if (lost) {
                if (pause(retry)) break;
                retry = std::min(retry * 2, timing.maxRetry);
            }
            if (stopping()) break;
            try {
                attach();
                registerEvent();
            } catch (const std::exception& e) {
                drop();
                if (!lost) signal(Signal::Lost, e.what());
                lost = true;
                continue;
            }
            lost = false;
            retry = timing.firstRetry;
            listening = true;
            signal(Signal::Listening);
        }

        bool fired = false;
        std::vector<unsigned char> block;
        {
            std::unique_lock<std::mutex> lock(box->mutex);
            box->wake.wait_for(lock, timing.liveness, [this] { return box->fired || box->stop; });
            if (box->stop) break;
            if (box->fired) {
                fired = true;
                box->fired = false;
                block.swap(box->block);
            }
        }
        try {
            if (fired) {
                // A registration is spent once it has fired.
                if (events) events->release();
                events = nullptr;
                if (block.empty()) throw std::runtime_error("the attachment was lost");
                const auto count = eventCount(block, eventName);
                if (!count) throw std::runtime_error("the server returned an unreadable event block");
                // The first call of a registration made with count 0 comes at
                // once with the server's count: it only sets the mark.
                if (known && *count != *known) signal(Signal::Posted);
                known = count;
                // Registered with the count seen: a post meanwhile fires at once.
                registerEvent();
            } else {
                ping();
            }
        } catch (const std::exception& e) {
            drop();
            lost = true;
            signal(Signal::Lost, e.what());
        }
    }
    drop();
}

}  // namespace gustel::db
