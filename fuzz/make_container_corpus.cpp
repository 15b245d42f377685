// Writes the named seeds of the container fuzzer's corpus into a folder. Each name
// begins with the outcome that CheckContainer must give for it; the corpus replay test
// checks them. Usage: make_container_corpus FOLDER
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>

#include "filecrypt/container.h"
#include "fuzz/container_fuzz_input.h"
#include "runtime/data_protection.h"

namespace {

using lanxiu::ByteBuffer;
using lanxiu::fuzz::kFuzzLevel;
using lanxiu::fuzz::kFuzzPassword;

bool Save(const std::filesystem::path& path, const ByteBuffer& bytes);

// A container of content, as the program's encrypt writes it.
ByteBuffer Container(const ByteBuffer& content, const lanxiu::Text& password,
                     const std::filesystem::path& scratch) {
    std::filesystem::path plain = scratch;
    plain += ".plain";
    const bool written =
        Save(plain, content) && lanxiu::EncryptFileToContainer(plain, scratch, password,
                                                               kFuzzLevel) ==
                                    lanxiu::FileOutcome::Done;
    std::filesystem::remove(plain);
    if (!written) return {};
    std::ifstream in(scratch, std::ios::binary);
    return ByteBuffer(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A payload: content under the inner keys and then password.
ByteBuffer Payload(ByteBuffer content, const lanxiu::Text& password) {
    const std::string_view keys[] = {lanxiu::InnerKey1, lanxiu::InnerKey2, password};
    lanxiu::CipherDataLayers(content, keys);
    return content;
}

void Append(ByteBuffer& out, std::string_view bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
}

void AppendLe(ByteBuffer& out, std::uint64_t value, int size) {
    for (int i = 0; i < size; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// The plaintext of a container's records, for a seed of the sealed kind.
ByteBuffer Records(std::int32_t magic, const lanxiu::Text& passwordCheck,
                   const ByteBuffer& payload, std::uint64_t length) {
    ByteBuffer out = {'S'};
    AppendLe(out, static_cast<std::uint32_t>(magic), 4);
    Append(out, passwordCheck);
    Append(out, lanxiu::DataDigest(payload));
    AppendLe(out, length, 8);
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

bool Save(const std::filesystem::path& path, const ByteBuffer& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

bool Save(const std::filesystem::path& dir, const std::string& name, const ByteBuffer& bytes) {
    return Save(dir / name, bytes);
}

ByteBuffer Tagged(char kind, const ByteBuffer& bytes) {
    ByteBuffer out = {static_cast<std::uint8_t>(kind)};
    out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_container_corpus FOLDER\n");
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);
    const auto scratch = dir / ".scratch";
    std::mt19937 engine(7);
    ByteBuffer random(66000);
    for (auto& b : random) b = static_cast<std::uint8_t>(engine());

    const ByteBuffer small = Container({'h', 'e', 'l', 'l', 'o'}, kFuzzPassword, scratch);
    const ByteBuffer twoChunks = Container(random, kFuzzPassword, scratch);
    ByteBuffer flipped = twoChunks;
    flipped[flipped.size() - 30] ^= 1;
    const lanxiu::Text check = lanxiu::DataDigest(ByteBuffer(kFuzzPassword, kFuzzPassword + 4));
    const ByteBuffer payload = Payload({'a', 'b', 'c'}, kFuzzPassword);

    bool ok = true;
    ok &= Save(dir, "ok-empty", Tagged('F', Container({}, kFuzzPassword, scratch)));
    ok &= Save(dir, "ok-small", Tagged('F', small));
    ok &= Save(dir, "ok-two-chunks", Tagged('F', twoChunks));
    ok &= Save(dir, "ok-sealed-records",
               Records(lanxiu::ContainerMagic, check, payload, payload.size()));
    ok &=
        Save(dir, "wrongpassword-other-password", Tagged('F', Container({'x'}, "other", scratch)));
    ok &= Save(dir, "wrongpassword-sealed-check",
               Records(lanxiu::ContainerMagic, lanxiu::DataDigest(ByteBuffer{'x'}), payload,
                       payload.size()));
    ok &= Save(dir, "notcontainer-empty", {'F'});
    ok &= Save(dir, "notcontainer-foreign", Tagged('F', {'G', 'I', 'F', '8', '9', 'a', 0, 1}));
    ok &= Save(dir, "notcontainer-sealed-other-magic", {'S', 0x39, 0x30, 0, 0});
    ok &= Save(dir, "tampered-flipped-last-chunk", Tagged('F', flipped));
    ok &= Save(dir, "tampered-cut", Tagged('F', ByteBuffer(small.begin(), small.end() - 7)));
    ok &= Save(dir, "tampered-sealed-long-length",
               Records(lanxiu::ContainerMagic, check, payload, std::uint64_t{1} << 40));
    std::filesystem::remove(scratch);
    return ok ? 0 : 1;
}
