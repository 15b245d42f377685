// Speed and memory of the container: the encrypt and decrypt that ship (streamed, file
// to file), the check alone, the cascade, one stage, the digest and the key derivation,
// on random data of 1, 64 and 512 MiB.
//
//   build/bench/bench_container [--benchmark_filter=REGEX]
//
// Files are written to $TMPDIR (default /tmp), synced to disk as the program does.
// Throughput is bytes of user data per second of wall time (the key derivation and the
// digest run on helper threads beside the ciphers). Each benchmark reports the process's
// peak resident memory so far; run one benchmark alone to see its own peak.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <string_view>

#include "filecrypt/container.h"
#include "runtime/crypto_core.h"
#include "runtime/data_protection.h"

namespace {

using lanxiu::ByteBuffer;
namespace fs = std::filesystem;

constexpr std::int64_t kMiB = 1 << 20;
const lanxiu::Text kPassword = "bench \xc3\xdc\xc2\xeb";  // "bench 密码" in GBK

double PeakRssMiB() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB
}

// Random content with the spare capacity that lets one stage run in place.
ByteBuffer Content(std::int64_t size) {
    ByteBuffer bytes;
    bytes.reserve(static_cast<std::size_t>(size) + lanxiu::kPayloadOverhead);
    bytes.resize(static_cast<std::size_t>(size));
    std::mt19937_64 engine(static_cast<std::uint64_t>(size));
    for (std::size_t i = 0; i + 8 <= bytes.size(); i += 8) {
        const std::uint64_t word = engine();
        std::memcpy(bytes.data() + i, &word, 8);
    }
    return bytes;
}

const ByteBuffer& SharedContent(std::int64_t size) {
    static std::map<std::int64_t, ByteBuffer> contents;
    auto it = contents.find(size);
    if (it == contents.end()) it = contents.emplace(size, Content(size)).first;
    return it->second;
}

fs::path Scratch(const char* name) {
    const char* dir = std::getenv("TMPDIR");
    return fs::path(dir != nullptr ? dir : "/tmp") /
           ("lanxiu-bench-" + std::to_string(::getpid()) + "-" + name);
}

void Finish(benchmark::State& state) {
    state.SetBytesProcessed(state.iterations() * state.range(0));
    state.counters["peak_rss_MiB"] = PeakRssMiB();
}

std::map<std::int64_t, fs::path>& PlainFiles() {
    static std::map<std::int64_t, fs::path> files;
    return files;
}

void RemovePlainFiles() {
    for (const auto& [size, path] : PlainFiles()) fs::remove(path);
}

// The plain file of a size, written once for every benchmark that reads it.
const fs::path& PlainFile(std::int64_t size) {
    auto& files = PlainFiles();
    auto it = files.find(size);
    if (it == files.end()) {
        const fs::path path = Scratch(("plain-" + std::to_string(size)).c_str());
        const ByteBuffer& content = SharedContent(size);
        std::FILE* out = std::fopen(path.c_str(), "wb");
        if (out != nullptr) {
            std::fwrite(content.data(), 1, content.size(), out);
            std::fclose(out);
        }
        it = files.emplace(size, path).first;
    }
    return it->second;
}

void BM_EncryptFile(benchmark::State& state) {
    const fs::path& plain = PlainFile(state.range(0));
    const fs::path path = Scratch("write.lx");
    for (auto _ : state) {
        if (lanxiu::EncryptFileToContainer(plain, path, kPassword, lanxiu::StreamLevel) !=
            lanxiu::FileOutcome::Done) {
            state.SkipWithError("encrypt failed");
            break;
        }
    }
    fs::remove(path);
    Finish(state);
}

// A container of the shared content at StreamLevel, for the read benchmarks.
bool WriteBenchContainer(const fs::path& path, std::int64_t size) {
    return lanxiu::EncryptFileToContainer(PlainFile(size), path, kPassword, lanxiu::StreamLevel) ==
           lanxiu::FileOutcome::Done;
}

void BM_DecryptFile(benchmark::State& state) {
    const fs::path path = Scratch("read.lx");
    const fs::path restored = Scratch("restored");
    if (!WriteBenchContainer(path, state.range(0))) {
        state.SkipWithError("encrypt failed");
        return;
    }
    for (auto _ : state) {
        if (lanxiu::DecryptContainerToFile(path, restored, kPassword) != lanxiu::FileOutcome::Done ||
            fs::file_size(restored) != static_cast<std::uintmax_t>(state.range(0))) {
            state.SkipWithError("decrypt failed");
            break;
        }
    }
    fs::remove(path);
    fs::remove(restored);
    Finish(state);
}

// Reading and authenticating alone, nothing written.
void BM_CheckContainer(benchmark::State& state) {
    const fs::path path = Scratch("check.lx");
    if (!WriteBenchContainer(path, state.range(0))) {
        state.SkipWithError("encrypt failed");
        return;
    }
    for (auto _ : state) {
        if (lanxiu::CheckContainer(path, kPassword) != lanxiu::FileOutcome::Done) {
            state.SkipWithError("check failed");
            break;
        }
    }
    fs::remove(path);
    Finish(state);
}

// The three cascade stages alone, in place, in the stream's blocks of 4 MiB, as the
// encrypt and the decrypts run them.
void BM_Cascade(benchmark::State& state) {
    ByteBuffer data = Content(state.range(0));
    const std::string_view keys[] = {lanxiu::InnerKey1, lanxiu::InnerKey2, kPassword};
    constexpr std::size_t kBlock = 4u << 20;
    for (auto _ : state) {
        lanxiu::LayerStream layers(keys);
        for (std::size_t at = 0; at < data.size(); at += kBlock) {
            layers.Apply(data.data() + at, std::min(kBlock, data.size() - at));
        }
        benchmark::DoNotOptimize(layers.Trailer(data.size()));
    }
    Finish(state);
}

// One stage: CipherData with one key, in place.
void BM_OneStage(benchmark::State& state) {
    ByteBuffer data = Content(state.range(0));
    const lanxiu::Text key = kPassword;
    for (auto _ : state) {
        lanxiu::CipherDataInPlace(data, key);
        data.resize(static_cast<std::size_t>(state.range(0)));
    }
    Finish(state);
}

void BM_DataDigest(benchmark::State& state) {
    const ByteBuffer& data = SharedContent(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(lanxiu::DataDigest(data));
    Finish(state);
}

// scrypt at StreamLevel: N = 2^17, r = 8, p = 1, as every container's stream runs it.
void BM_KdfAtStreamLevel(benchmark::State& state) {
    std::uint8_t key[32];
    const std::uint8_t salt[16] = {1, 2, 3};
    for (auto _ : state) {
        if (!lanxiu::crypto::Scrypt(kPassword, salt, std::uint64_t{1} << (14 + lanxiu::StreamLevel),
                                    8, 1, key)) {
            state.SkipWithError("scrypt failed");
            break;
        }
    }
    state.counters["peak_rss_MiB"] = PeakRssMiB();
}

void Sizes(benchmark::internal::Benchmark* b) {
    b->Arg(1 * kMiB)->Arg(64 * kMiB)->Arg(512 * kMiB);
    b->Unit(benchmark::kMillisecond)->UseRealTime();
    b->Repetitions(3)->ReportAggregatesOnly(false)->DisplayAggregatesOnly(true);
}

}  // namespace

BENCHMARK(BM_KdfAtStreamLevel)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3)
    ->Repetitions(3)
    ->DisplayAggregatesOnly(true);
BENCHMARK(BM_OneStage)->Apply(Sizes);
BENCHMARK(BM_Cascade)->Apply(Sizes);
BENCHMARK(BM_DataDigest)->Apply(Sizes);
BENCHMARK(BM_EncryptFile)->Apply(Sizes);
BENCHMARK(BM_DecryptFile)->Apply(Sizes);
BENCHMARK(BM_CheckContainer)->Apply(Sizes);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    RemovePlainFiles();
    std::printf("peak resident memory of this run: %.0f MiB\n", PeakRssMiB());
    return 0;
}
