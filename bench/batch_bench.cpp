// lanxiu-file's batch against the same files one by one through its single-file
// command, both ways: by default 1,000 files of 4 KiB and 10 files of 100 MiB. Prints
// the times, how many times faster the batch is, and beside the small files' batch the
// key derivation's time × files / cores, which it should approach (and the same over the
// batch's workers, which the derivations' memory may hold below the cores).
//
//   bench_batch [SMALL_FILES [BIG_FILES [BIG_MIB [LANXIU_FILE]]]]
//
// Runs lanxiu-file through the POSIX shell, the password piped in, in a folder made
// under the current one and removed at the end (about 2.2 GB for the default sizes).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "filecrypt/batch.h"
#include "filecrypt/container.h"
#include "runtime/cipher_file.h"
#include "runtime/cipher_file_format.h"
#include "runtime/crypto_core.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

std::string Quote(const fs::path& path) {
    std::string quoted = "'";
    for (char c : path.string()) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

struct Bench {
    std::string tool;
    fs::path dir;
    fs::path password;

    // Runs lanxiu-file with args, the password on its standard input; false unless it
    // ends with 0.
    bool Tool(const std::string& args) const {
        const std::string command =
            Quote(tool) + " " + args + " < " + Quote(password) + " > /dev/null";
        return std::system(command.c_str()) == 0;
    }

    void MakeFiles(const fs::path& folder, std::size_t count, std::size_t size) const {
        fs::create_directories(folder);
        std::mt19937_64 random(count * 31 + size);
        std::vector<char> bytes(std::min<std::size_t>(size, 1 << 20));
        for (std::size_t i = 0; i < count; ++i) {
            std::ofstream out(folder / ("f" + std::to_string(i) + ".bin"), std::ios::binary);
            for (std::size_t left = size; left > 0;) {
                for (std::size_t k = 0; k + 8 <= bytes.size(); k += 8) {
                    const std::uint64_t v = random();
                    std::memcpy(&bytes[k], &v, 8);
                }
                const std::size_t take = std::min(left, bytes.size());
                out.write(bytes.data(), static_cast<std::streamsize>(take));
                left -= take;
            }
        }
    }

    // The files of folder, in name order.
    static std::vector<fs::path> Files(const fs::path& folder) {
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        return files;
    }

    // One direction over the files of `from`: the batch into batchOut, then one by one
    // into singleOut. Returns {batch seconds, one-by-one seconds}, negative on a failure.
    std::pair<double, double> Direction(const char* verb, const fs::path& batchFrom,
                                        const fs::path& singleFrom, const fs::path& batchOut,
                                        const fs::path& singleOut) const {
        auto start = Clock::now();
        const bool batched =
            Tool(std::string(verb) + " -o " + Quote(batchOut) + " -r " + Quote(batchFrom));
        const double batch = batched ? Seconds(start) : -1;
        fs::create_directories(singleOut);
        start = Clock::now();
        bool single = true;
        for (const fs::path& file : Files(singleFrom))
            single = Tool(std::string(verb) + " " + Quote(file) + " " +
                          Quote(singleOut / file.filename())) &&
                     single;
        return {batch, single ? Seconds(start) : -1};
    }
};

// The key derivation that every container's stream runs, once, in seconds: the least of
// a few runs.
double DerivationSeconds() {
    const auto cost = std::uint64_t{1} << (14 + lanxiu::StreamLevel);
    std::uint8_t salt[lanxiu::cipher_file_format::kSaltSize] = {};
    std::uint8_t key[32];
    double best = 1e9;
    for (int i = 0; i < 5; ++i) {
        const auto start = Clock::now();
        if (!lanxiu::crypto::ScryptDerive("bench", salt, cost, lanxiu::cipher_file_format::kScryptR,
                                          lanxiu::cipher_file_format::kScryptP, key))
            return -1;
        best = std::min(best, Seconds(start));
    }
    return best;
}

bool SameContent(const fs::path& a, const fs::path& b) {
    std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
    return std::equal(std::istreambuf_iterator<char>(x), std::istreambuf_iterator<char>(),
                      std::istreambuf_iterator<char>(y), std::istreambuf_iterator<char>());
}

}  // namespace

int main(int argc, char** argv) {
    // Each figure as soon as it is known: the whole run takes minutes.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const std::size_t small = argc > 1 ? std::stoul(argv[1]) : 1000;
    const std::size_t big = argc > 2 ? std::stoul(argv[2]) : 10;
    const std::size_t bigMib = argc > 3 ? std::stoul(argv[3]) : 100;
    Bench bench;
    bench.tool = argc > 4 ? argv[4] : LANXIU_FILE_TOOL;
    bench.dir = fs::current_path() / ("bench-batch-" + std::to_string(::getpid()));
    fs::remove_all(bench.dir);
    fs::create_directories(bench.dir);
    bench.password = bench.dir / "password";
    std::ofstream(bench.password) << "批量 bench\n";

    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const double kdf = DerivationSeconds();
    std::printf("cores %u; key derivation %.3f s (scrypt N=2^%d, r=8, p=1, %.0f MiB)\n", cores,
                kdf, 14 + lanxiu::StreamLevel,
                lanxiu::KeyDerivationMemory(lanxiu::StreamLevel) / 1048576.0);

    struct Set {
        const char* name;
        std::size_t files;
        std::size_t size;
    };
    int failures = 0;
    for (const Set& set : {Set{"small", small, 4096}, Set{"big", big, bigMib << 20}}) {
        if (set.files == 0) continue;
        const fs::path plain = bench.dir / set.name;
        bench.MakeFiles(plain, set.files, set.size);
        const unsigned workers = lanxiu::BatchWorkers(set.files, cores);
        std::printf("\n%zu files of %zu KiB, batch workers %u\n", set.files, set.size / 1024,
                    workers);
        const fs::path sealed = bench.dir / "sealed";
        const fs::path restored = bench.dir / "restored";
        const auto encrypted = bench.Direction("encrypt", plain, plain, sealed / "batch",
                                               sealed / "single");
        // Each decrypts the containers that its own road wrote.
        const auto decrypted = bench.Direction("decrypt", sealed / "batch" / set.name,
                                               sealed / "single", restored / "batch",
                                               restored / "single");
        const char* verbs[] = {"encrypt", "decrypt"};
        const std::pair<double, double> times[] = {encrypted, decrypted};
        for (int k = 0; k < 2; ++k) {
            const auto [batch, single] = times[k];
            if (batch < 0 || single < 0) {
                std::printf("  %s: a run failed\n", verbs[k]);
                ++failures;
                continue;
            }
            std::printf("  %s: batch %.2f s, one by one %.2f s, batch %.2f times faster\n",
                        verbs[k], batch, single, single / batch);
            if (set.size <= 65536 && kdf > 0) {
                const double perCores = kdf * static_cast<double>(set.files) / cores;
                const double perWorkers = kdf * static_cast<double>(set.files) / workers;
                std::printf("    key derivation x files / cores %.2f s (batch %.2f of it); "
                            "x files / workers %.2f s (batch %.2f of it)\n",
                            perCores, batch / perCores, perWorkers, batch / perWorkers);
            }
        }
        const fs::path first = Bench::Files(plain).front();
        if (!SameContent(first, restored / "batch" / set.name / first.filename()) ||
            !SameContent(first, restored / "single" / first.filename())) {
            std::printf("  the restored files differ from the plain ones\n");
            ++failures;
        }
        fs::remove_all(plain);
        fs::remove_all(sealed);
        fs::remove_all(restored);
    }
    fs::remove_all(bench.dir);
    return failures == 0 ? 0 : 1;
}
