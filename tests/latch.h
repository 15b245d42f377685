#pragma once
// Holds work on a worker thread until the GUI thread opens it. The bound only keeps a
// broken loop from hanging the test: Wait() is false when it ran out.
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace lanxiu {

class Latch {
public:
    void Open() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            open_ = true;
        }
        opened_.notify_all();
    }
    bool Wait() {
        std::unique_lock<std::mutex> lock(mutex_);
        return opened_.wait_for(lock, std::chrono::seconds(60), [this] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
};

}  // namespace lanxiu
