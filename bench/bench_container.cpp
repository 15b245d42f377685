// Speed and memory of the container: whole write and read, the cascade, each stage, the
// digest and the key derivation, on random data of 1, 64 and 512 MiB.
//
//   build/bench/bench_container [--benchmark_filter=REGEX]
//
// Containers are written to $TMPDIR (default /tmp), synced to disk as the program does.
// Throughput is bytes of user data per second of wall time (the key derivation runs
// on a second thread while the payload is built). Each benchmark reports the process's
// peak resident memory so far; run one benchmark alone to see its own peak.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>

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

// Random content with the spare capacity that lets the cascade run in place.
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

void BM_WriteContainer(benchmark::State& state) {
    const ByteBuffer& source = SharedContent(state.range(0));
    const fs::path path = Scratch("write.lx");
    for (auto _ : state) {
        state.PauseTiming();
        ByteBuffer content;
        content.reserve(source.size() + lanxiu::kPayloadOverhead);
        content = source;
        fs::remove(path);
        state.ResumeTiming();
        if (!lanxiu::WriteContainer(path, kPassword, std::move(content))) {
            state.SkipWithError("WriteContainer failed");
            break;
        }
    }
    fs::remove(path);
    Finish(state);
}

void BM_ReadContainerAndDecipher(benchmark::State& state) {
    const fs::path path = Scratch("read.lx");
    {
        ByteBuffer content = SharedContent(state.range(0));
        if (!lanxiu::WriteContainer(path, kPassword, std::move(content))) {
            state.SkipWithError("WriteContainer failed");
            return;
        }
    }
    for (auto _ : state) {
        lanxiu::ContainerRead read = lanxiu::ReadContainer(path, kPassword);
        auto plain = lanxiu::DecipherPayload(std::move(read.payload), kPassword);
        if (read.status != lanxiu::ContainerStatus::Ok || !plain ||
            plain->size() != static_cast<std::size_t>(state.range(0))) {
            state.SkipWithError("read back failed");
            break;
        }
        benchmark::DoNotOptimize(plain->data());
    }
    fs::remove(path);
    Finish(state);
}

// The three cascade stages alone, in place, as WriteContainer runs them.
void BM_EncipherPayload(benchmark::State& state) {
    ByteBuffer data = Content(state.range(0));
    for (auto _ : state) {
        data = lanxiu::EncipherPayload(std::move(data), kPassword);
        data.resize(static_cast<std::size_t>(state.range(0)));  // drop the key checks
    }
    Finish(state);
}

void BM_DecipherPayload(benchmark::State& state) {
    ByteBuffer data = lanxiu::EncipherPayload(Content(state.range(0)), kPassword);
    for (auto _ : state) {
        auto plain = lanxiu::DecipherPayload(std::move(data), kPassword);
        state.PauseTiming();
        data = lanxiu::EncipherPayload(std::move(*plain), kPassword);  // the next round's input
        state.ResumeTiming();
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
BENCHMARK(BM_EncipherPayload)->Apply(Sizes);
BENCHMARK(BM_DecipherPayload)->Apply(Sizes);
BENCHMARK(BM_DataDigest)->Apply(Sizes);
BENCHMARK(BM_WriteContainer)->Apply(Sizes);
BENCHMARK(BM_ReadContainerAndDecipher)->Apply(Sizes);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("peak resident memory of this run: %.0f MiB\n", PeakRssMiB());
    return 0;
}
