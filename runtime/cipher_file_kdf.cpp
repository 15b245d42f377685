#include "runtime/cipher_file_kdf.h"

#include <cstring>
#include <new>
#include <utility>
#include <system_error>

namespace lanxiu::cipher_file_detail {

void BackgroundKdf::Start(std::string_view password, const std::uint8_t* salt, ScryptCost cost) {
    password_.Assign(password);
    std::memcpy(salt_, salt, kSaltSize);
    cost_ = cost;
    try {
        thread_ = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
        Run();
    }
}

bool BackgroundKdf::Finish() {
    Join();
    if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
    return derived_;
}

void BackgroundKdf::Stop() {
    Join();
    failure_ = nullptr;
}

void BackgroundKdf::Run() {
    // The exception waits for Finish on the thread that started the derivation.
    try {
        derived_ = crypto::ScryptDerive(password_.view(), {salt_, kSaltSize}, cost_.n, cost_.r,
                                        cost_.p, {key_.data(), key_.size()});
    } catch (const std::bad_alloc&) {
        failure_ = std::current_exception();
    }
    password_.Wipe();
}

void BackgroundKdf::Join() {
    if (thread_.joinable()) thread_.join();
}

}  // namespace lanxiu::cipher_file_detail
