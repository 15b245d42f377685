// How long the user waits for the program password: one check (as the login window and
// the unlock command run it, reading the settings file afresh), one store, and the
// longest check that a hostile settings file can force (a value at the read cap).
//
//   build/bench/bench_password [--benchmark_filter=REGEX]
//
// Each check is timed alone and repeated; the median line is the figure to quote.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "password/password_store.h"
#include "password/settings_file.h"

namespace {

namespace fs = std::filesystem;

const lanxiu::Text kPassword = "A1234567";

double PeakRssMiB() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB
}

// A fresh program directory for one benchmark.
fs::path ProgramDirectory(const char* name) {
    const char* tmp = std::getenv("TMPDIR");
    const fs::path dir = fs::path(tmp != nullptr ? tmp : "/tmp") /
                         ("lanxiu-bench-" + std::to_string(::getpid()) + "-" + name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::string CostText(const lanxiu::ScryptCost& cost) {
    return "ln=" + std::to_string(cost.ln) + ",r=" + std::to_string(cost.r) +
           ",p=" + std::to_string(cost.p);
}

void Checks(benchmark::State& state, const fs::path& dir, bool expected) {
    for (auto _ : state) {
        if (lanxiu::VerifyProgramPassword(dir, kPassword, lanxiu::AbsentSettings::NoPassword) != expected) {
            state.SkipWithError("the check gave the wrong answer");
            break;
        }
    }
    state.counters["peak_rss_MiB"] = PeakRssMiB();
    fs::remove_all(dir);
}

void BM_VerifyProgramPassword(benchmark::State& state) {
    const fs::path dir = ProgramDirectory("verify");
    if (!lanxiu::StoreProgramPassword(dir, kPassword)) {
        state.SkipWithError("store failed");
        return;
    }
    state.SetLabel(CostText(lanxiu::kStoreCost));
    Checks(state, dir, true);
}

void BM_StoreProgramPassword(benchmark::State& state) {
    const fs::path dir = ProgramDirectory("store");
    for (auto _ : state) {
        if (!lanxiu::StoreProgramPassword(dir, kPassword)) {
            state.SkipWithError("store failed");
            break;
        }
    }
    fs::remove_all(dir);
}

// The stored value asks for four times the shipped memory and work, the most that the
// reader grants; its hash no longer matches, which costs the same full derivation.
void BM_VerifyAtReadCap(benchmark::State& state) {
    const fs::path dir = ProgramDirectory("cap");
    if (!lanxiu::StoreProgramPassword(dir, kPassword)) {
        state.SkipWithError("store failed");
        return;
    }
    const lanxiu::ScryptCost cap{lanxiu::kStoreCost.ln + 2, lanxiu::kStoreCost.r,
                                 lanxiu::kStoreCost.p};
    const fs::path file = lanxiu::SettingsFilePath(dir);
    std::string content = ReadFile(file);
    content.replace(content.find(CostText(lanxiu::kStoreCost)), CostText(lanxiu::kStoreCost).size(),
                    CostText(cap));
    std::ofstream(file, std::ios::binary | std::ios::trunc) << content;
    state.SetLabel(CostText(cap));
    Checks(state, dir, false);
}

BENCHMARK(BM_VerifyProgramPassword)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(11)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_StoreProgramPassword)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_VerifyAtReadCap)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
