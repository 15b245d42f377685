#include "runtime/cipher_data.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "runtime/crypto_core.h"
#include "runtime/openssl_handles.h"
#include "runtime/secret.h"

namespace lanxiu {
namespace {

using crypto::CipherCtx;

// Fixed inputs of the key derivation; changing either changes every output.
constexpr std::string_view kHkdfSalt = "lanxiu CipherData v1";
constexpr std::string_view kHkdfInfo = "AES-256-CTR key, counter block, key check";

// Bytes processed per layer before the next layer takes them: small enough that the
// block stays in the core's cache while every layer passes over it, so a cascade of
// layers costs one trip through memory rather than one per layer. (From 4 KiB to
// 1 MiB the speed here varies by less than 5%; 64 KiB was the best.)
constexpr std::size_t kPassBlock = 64 * 1024;

struct Layer {
    Secret key{32};
    Secret counter{16};
    Secret check{16};
};

// What a key text gives.
void DeriveLayer(std::string_view keyText, Layer& layer) {
    Secret okm{64};
    if (!crypto::Hkdf(crypto::AsBytes(crypto::TextBytes(keyText)), kHkdfSalt, kHkdfInfo,
                      {okm.data(), okm.size()})) {
        crypto::ThrowLibraryFailure();
    }
    std::memcpy(layer.key.data(), okm.data(), 32);
    std::memcpy(layer.counter.data(), okm.data() + 32, 16);
    std::memcpy(layer.check.data(), okm.data() + 48, 16);
}

// A CTR context positioned at byte offset of the layer's key stream. The counter block
// is a 128-bit big-endian number, as OpenSSL increments it.
void StartKeyStream(const CipherCtx& ctx, const Layer& layer, std::uint64_t offset) {
    Secret counter{16};
    std::memcpy(counter.data(), layer.counter.data(), 16);
    std::uint64_t add = offset / 16;
    for (int i = 15; i >= 0 && add != 0; --i) {
        const unsigned sum = counter.data()[i] + static_cast<unsigned>(add & 0xff);
        counter.data()[i] = static_cast<std::uint8_t>(sum);
        add = (add >> 8) + (sum >> 8);
    }
    if (!ctx || EVP_EncryptInit_ex2(ctx.get(), crypto::Aes256Ctr(), layer.key.data(),
                                    counter.data(), nullptr) != 1) {
        crypto::ThrowLibraryFailure();
    }
    const std::size_t skip = offset % 16;
    if (skip != 0) {
        std::uint8_t scratch[16] = {};
        int len = 0;
        EVP_EncryptUpdate(ctx.get(), scratch, &len, scratch, static_cast<int>(skip));
    }
}

void Xor(const CipherCtx& ctx, std::uint8_t* data, std::size_t size) {
    int len = 0;
    if (size != 0 && EVP_EncryptUpdate(ctx.get(), data, &len, data, static_cast<int>(size)) != 1) {
        crypto::ThrowLibraryFailure();
    }
}

// XORs data[from, to) with the key streams of all layers, block by block.
void XorRange(std::uint8_t* data, std::size_t from, std::size_t to, const Layer* layers,
              std::size_t count) {
    std::unique_ptr<CipherCtx[]> ctx(new CipherCtx[count]);
    for (std::size_t i = 0; i < count; ++i) StartKeyStream(ctx[i], layers[i], from);
    for (std::size_t done = from; done < to; done += kPassBlock) {
        const std::size_t block = std::min(kPassBlock, to - done);
        for (std::size_t i = 0; i < count; ++i) Xor(ctx[i], data + done, block);
    }
}

// XORs data with the key streams of all layers, from offset 0.
void XorAllLayers(std::uint8_t* data, std::size_t size, const Layer* layers, std::size_t count) {
    XorRange(data, 0, size, layers, count);
}

std::unique_ptr<Layer[]> DeriveLayers(std::span<const std::string_view> keys) {
    std::unique_ptr<Layer[]> layers(new Layer[keys.size()]);
    for (std::size_t i = 0; i < keys.size(); ++i) DeriveLayer(keys[i], layers[i]);
    return layers;
}

}  // namespace

namespace {

// The key checks that end the output of layers over `contentSize` bytes: layer i's check
// lies after its input and passes through every later layer at its position.
ByteBuffer KeyCheckTrailer(const Layer* layers, std::size_t count, std::uint64_t contentSize) {
    ByteBuffer trailer(count * kCipherDataOverhead);
    for (std::size_t i = 0; i < count; ++i) {
        std::uint8_t* check = trailer.data() + i * kCipherDataOverhead;
        std::memcpy(check, layers[i].check.data(), kCipherDataOverhead);
        const std::uint64_t at = contentSize + i * kCipherDataOverhead;
        for (std::size_t j = i + 1; j < count; ++j) {
            CipherCtx ctx;
            StartKeyStream(ctx, layers[j], at);
            Xor(ctx, check, kCipherDataOverhead);
        }
    }
    return trailer;
}

bool TrailerMatchesChecks(std::span<const std::uint8_t> trailer, const Layer* layers,
                          std::size_t count, std::uint64_t contentSize) {
    if (trailer.size() != count * kCipherDataOverhead) return false;
    const ByteBuffer expected = KeyCheckTrailer(layers, count, contentSize);
    return crypto::EqualConstantTime(expected.data(), trailer.data(), expected.size());
}

}  // namespace

void CipherDataLayers(ByteBuffer& data, std::span<const std::string_view> keys) {
    crypto::RequirePrimitives();
    const std::size_t count = keys.size();
    if (count == 0) return;
    const auto layers = DeriveLayers(keys);
    const std::size_t n = data.size();
    data.reserve(n + count * kCipherDataOverhead);
    XorAllLayers(data.data(), n, layers.get(), count);
    const ByteBuffer trailer = KeyCheckTrailer(layers.get(), count, n);
    data.insert(data.end(), trailer.begin(), trailer.end());
}

bool DecipherDataLayers(ByteBuffer& data, std::span<const std::string_view> keys) {
    crypto::RequirePrimitives();
    const std::size_t count = keys.size();
    if (count == 0) return true;
    if (data.size() < count * kCipherDataOverhead) return false;
    const auto layers = DeriveLayers(keys);
    const std::size_t n = data.size() - count * kCipherDataOverhead;
    // Every key check first, so that a mismatch changes nothing.
    if (!TrailerMatchesChecks({data.data() + n, count * kCipherDataOverhead}, layers.get(), count,
                              n)) {
        return false;
    }
    XorAllLayers(data.data(), n, layers.get(), count);
    data.resize(n);
    return true;
}

struct LayerStream::State {
    std::unique_ptr<Layer[]> layers;
    std::unique_ptr<CipherCtx[]> streams;
    std::size_t count = 0;
};

LayerStream::LayerStream(std::span<const std::string_view> keys) : state_(std::make_unique<State>()) {
    crypto::RequirePrimitives();
    state_->count = keys.size();
    state_->layers = DeriveLayers(keys);
    state_->streams.reset(new CipherCtx[keys.size()]);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        StartKeyStream(state_->streams[i], state_->layers[i], 0);
    }
}

LayerStream::~LayerStream() = default;

void LayerStream::Apply(const std::uint8_t* in, std::uint8_t* out, std::size_t size) {
    if (state_->count == 0) {
        if (in != out) std::memmove(out, in, size);
        return;
    }
    // Block by block, so that each block meets every layer while it is in the cache; the
    // first layer carries the bytes from in to out.
    for (std::size_t done = 0; done < size; done += kPassBlock) {
        const std::size_t block = std::min(kPassBlock, size - done);
        int len = 0;
        if (EVP_EncryptUpdate(state_->streams[0].get(), out + done, &len, in + done,
                              static_cast<int>(block)) != 1) {
            crypto::ThrowLibraryFailure();
        }
        for (std::size_t i = 1; i < state_->count; ++i) Xor(state_->streams[i], out + done, block);
    }
}

ByteBuffer LayerStream::Trailer(std::uint64_t contentSize) const {
    return KeyCheckTrailer(state_->layers.get(), state_->count, contentSize);
}

bool LayerStream::TrailerMatches(std::span<const std::uint8_t> trailer,
                                 std::uint64_t contentSize) const {
    return TrailerMatchesChecks(trailer, state_->layers.get(), state_->count, contentSize);
}

std::size_t LayerStream::TrailerSize() const { return state_->count * kCipherDataOverhead; }

void CipherDataInPlace(ByteBuffer& data, const Text& key) {
    const std::string_view keys[] = {key};
    CipherDataLayers(data, keys);
}

bool DecipherDataInPlace(ByteBuffer& data, const Text& key) {
    const std::string_view keys[] = {key};
    return DecipherDataLayers(data, keys);
}

ByteBuffer CipherData(const ByteBuffer& data, const Text& key) {
    ByteBuffer out;
    out.reserve(data.size() + kCipherDataOverhead);
    out.assign(data.begin(), data.end());
    CipherDataInPlace(out, key);
    return out;
}

std::optional<ByteBuffer> DecipherData(const ByteBuffer& data, const Text& key) {
    ByteBuffer out(data);
    if (!DecipherDataInPlace(out, key)) return std::nullopt;
    return out;
}

}  // namespace lanxiu
