#include "runtime/cipher_file_kdf.h"

#include <cstring>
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

crypto::KdfOutcome BackgroundKdf::Finish() {
    Join();
    return outcome_;
}

void BackgroundKdf::Run() {
    outcome_ = crypto::ScryptDerive(password_.view(), {salt_, kSaltSize}, cost_.n, cost_.r,
                                    cost_.p, {key_.data(), key_.size()});
    password_.Wipe();
}

void BackgroundKdf::Join() {
    if (thread_.joinable()) thread_.join();
}

}  // namespace lanxiu::cipher_file_detail
