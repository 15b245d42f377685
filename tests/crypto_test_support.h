#pragma once
// Helpers shared by the tests of runtime/ and the container.
#include <gtest/gtest.h>
#include <signal.h>
#ifndef _WIN32
#include <sys/resource.h>
#endif
#include <unistd.h>

#include <cstdlib>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/types.h"

namespace lanxiu::test {

inline ByteBuffer Bytes(std::string_view text) { return ByteBuffer(text.begin(), text.end()); }

inline ByteBuffer RandomBytes(std::size_t size, std::uint64_t seed) {
    std::mt19937_64 engine(seed);
    ByteBuffer bytes(size);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(engine());
    return bytes;
}

inline ByteBuffer FromHex(std::string_view hex) {
    ByteBuffer bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(
            static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    }
    return bytes;
}

inline bool WriteFile(const std::filesystem::path& path, const ByteBuffer& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

inline ByteBuffer ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return ByteBuffer(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Names of the entries of a folder, sorted: shows a temporary file left behind.
inline std::vector<std::string> FilesIn(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A fresh folder, removed with everything in it.
class TempDir {
public:
    TempDir() {
        static int counter = 0;
        path_ = std::filesystem::temp_directory_path() /
                ("lanxiu-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// A test that needs what only POSIX systems offer (a file-size limit, a named pipe, a
// fork) names why and is reported as skipped on Windows.
#ifdef _WIN32
#define LANXIU_SKIP_ON_WINDOWS(why) GTEST_SKIP() << (why)
#else
#define LANXIU_SKIP_ON_WINDOWS(why) static_cast<void>(0)
#endif

#ifdef _WIN32
// Windows has no per-process limit on the size of a file: the cases that fill the disk
// part way run only where kCanLimitFileSize holds, and reaching this is a fault of a test.
inline constexpr bool kCanLimitFileSize = false;
class FileSizeLimit {
public:
    explicit FileSizeLimit(unsigned long long) { std::abort(); }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
};
#else
inline constexpr bool kCanLimitFileSize = true;
// While it lives, writes that take any file of this process beyond limit bytes fail
// (EFBIG), as on a full disk. Permission bits stop nothing for root, so this is how the
// tests make a write fail part way.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t limit) {
        previousHandler_ = ::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit lowered = previous_;
        lowered.rlim_cur = limit;
        ::setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &previous_);
        ::signal(SIGXFSZ, previousHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit previous_{};
    sighandler_t previousHandler_ = SIG_DFL;
};
#endif

}  // namespace lanxiu::test
