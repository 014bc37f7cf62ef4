#pragma once
// A named pipe that the program writes its kitchen tickets to (an "Informar
// Porta" address): every chunk read is kept with the moment it arrived. Held
// open for reading and writing, so that the program's opening never waits
// and a killed writer ends nothing.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace gustel::test {

class TicketPipe {
public:
    struct Chunk {
        std::chrono::steady_clock::time_point at;
        std::string text;
    };
    explicit TicketPipe(const std::string& path) {
        ::mkfifo(path.c_str(), 0666);
        fd_ = ::open(path.c_str(), O_RDWR | O_NONBLOCK);
        if (fd_ < 0) throw std::runtime_error("cannot open the pipe " + path);
        reader_ = std::thread([this] { read(); });
    }
    ~TicketPipe() {
        stop_ = true;
        reader_.join();
        ::close(fd_);
    }
    TicketPipe(const TicketPipe&) = delete;
    TicketPipe& operator=(const TicketPipe&) = delete;

    std::vector<Chunk> chunks() {
        std::lock_guard<std::mutex> lock(mutex_);
        return chunks_;
    }
    // Everything read so far, and its length.
    std::string text() {
        std::lock_guard<std::mutex> lock(mutex_);
        std::string all;
        for (const auto& c : chunks_) all += c.text;
        return all;
    }
    size_t size() {
        std::lock_guard<std::mutex> lock(mutex_);
        return bytes_;
    }

private:
    void read() {
        char buf[65536];
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            const ssize_t n = ::read(fd_, buf, sizeof buf);
            if (n <= 0) continue;
            const auto at = std::chrono::steady_clock::now();
            std::lock_guard<std::mutex> lock(mutex_);
            chunks_.push_back({at, std::string(buf, static_cast<size_t>(n))});
            bytes_ += static_cast<size_t>(n);
        }
    }
    int fd_ = -1;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<Chunk> chunks_;
    size_t bytes_ = 0;
    std::thread reader_;
};

}  // namespace gustel::test
