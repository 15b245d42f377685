#include "filecrypt/batch.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <new>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>

#include "filecrypt/container.h"
#include "fileio/file_reading.h"
#include "runtime/cipher_file.h"

namespace fs = std::filesystem;

namespace lanxiu {
namespace {

// The progress share of one key derivation, in the bytes that a file's own count uses:
// without it a thousand small files would show no progress while their derivations,
// the most of their cost, run.
constexpr std::uint64_t kDerivationUnits = std::uint64_t{16} << 20;

// Paths compared as the batch compares names: the same spelling, after "." and ".."
// are gone.
fs::path::string_type NameKey(const fs::path& path) { return path.lexically_normal().native(); }

bool NameExists(const fs::path& path) {
    std::error_code error;
    // A dangling link takes the name too: writing through it would make its target.
    return fs::exists(fs::symlink_status(path, error));
}

// The name of a folder given as an input, also when the input ends in a separator or in
// "." or "..".
fs::path FolderName(const fs::path& folder) {
    std::error_code error;
    fs::path absolute = fs::absolute(folder, error);
    if (error) absolute = folder;
    absolute = absolute.lexically_normal();
    if (!absolute.has_filename()) absolute = absolute.parent_path();
    return absolute.filename();
}

// Adds the files under folder to plan, the output of each under outputFolder at the
// same place. Entries in name order, so that a plan is the same on every run.
void PlanTree(const fs::path& folder, const fs::path& outputFolder,
              std::vector<BatchItem>& items) {
    std::error_code error;
    std::vector<fs::directory_entry> entries;
    fs::directory_iterator it(folder, error);
    if (error) {
        // The folder cannot be read: its one item fails on its input.
        items.push_back({folder, outputFolder, false});
        return;
    }
    for (const fs::directory_iterator end; it != end; it.increment(error)) {
        entries.push_back(*it);
        if (error) break;
    }
    if (error) items.push_back({folder, outputFolder, false});
    std::sort(entries.begin(), entries.end(),
              [](const fs::directory_entry& a, const fs::directory_entry& b) {
                  return a.path().filename() < b.path().filename();
              });
    for (const fs::directory_entry& entry : entries) {
        const fs::path name = entry.path().filename();
        std::error_code ignored;
        // A link to a folder is not followed: it could lead back up the tree. It stays
        // an item, which fails on its input as a folder does.
        if (entry.is_directory(ignored) && !entry.is_symlink(ignored)) {
            PlanTree(entry.path(), outputFolder / name, items);
        } else {
            items.push_back({entry.path(), outputFolder / name, false});
        }
    }
}

// name with " (2)", " (3)"... before its extension, the first that neither the folder
// nor the batch holds.
fs::path FreeName(const fs::path& taken, const std::set<fs::path::string_type>& claimed) {
    for (unsigned n = 2;; ++n) {
        fs::path name = taken.stem();
        name += " (" + std::to_string(n) + ")";
        name += taken.extension();
        const fs::path candidate = taken.parent_path() / name;
        if (!claimed.contains(NameKey(candidate)) && !NameExists(candidate)) return candidate;
    }
}

// Runs one file's step, naming what escapes it as the single-file callers name it; a
// working thread has nobody above it to catch.
template <typename Step>
FileOutcome Contained(Step&& step) {
    try {
        return step();
    } catch (const std::bad_alloc&) {
        return FileOutcome::OutOfMemory;
    } catch (const std::length_error&) {
        return FileOutcome::OutOfMemory;
    } catch (const std::range_error&) {
        return FileOutcome::NameUnusable;
    } catch (const std::system_error& error) {
        // A path converted for a function that takes another form of name; any other
        // system error of the file functions leaves the output unwritten.
        return error.code() == std::errc::illegal_byte_sequence ? FileOutcome::NameUnusable
                                                                : FileOutcome::OutputFailed;
    }
}

class BatchRun {
public:
    BatchRun(const BatchPlan& plan, const Text& password, TakenName policy,
             WorkProgress* progress)
        : plan_(plan), password_(password), policy_(policy), progress_(progress) {
        result_.files.reserve(plan.items.size());
        weights_.reserve(plan.items.size());
        earned_.assign(plan.items.size(), 0);
        std::uint64_t total = 0;
        for (const BatchItem& item : plan.items) {
            result_.files.push_back({item.input, item.output, FileOutcome::Cancelled});
            std::error_code error;
            const std::uint64_t size = IsRegularFile(item.input) ? fs::file_size(item.input, error) : 0;
            weights_.push_back((error ? 0 : size) + kDerivationUnits);
            total += weights_.back();
        }
        if (progress_) progress_->Start(total);
    }

    // Takes the next item and works on it, until none is left or a stop is asked for.
    void Work() {
        for (;;) {
            std::size_t index = 0;
            {
                const std::lock_guard<std::mutex> lock(names_);
                if (StopRequested(progress_) || next_ >= plan_.items.size()) return;
                index = next_++;
            }
            BatchFileResult& file = result_.files[index];
            file.outcome = Contained([&] { return RunItem(index, file); });
            CountRest(index);
        }
    }

    BatchResult Finish() {
        for (const BatchFileResult& file : result_.files) {
            if (file.outcome == FileOutcome::Done) ++result_.done;
            else if (file.outcome == FileOutcome::Cancelled) ++result_.undone;
            else ++result_.failed;
        }
        return std::move(result_);
    }

private:
    FileOutcome RunItem(std::size_t index, BatchFileResult& file) {
        const BatchItem& item = plan_.items[index];
        if (IsRegularFile(item.input) && !ResultName(item.output).empty()) {
            const std::lock_guard<std::mutex> lock(names_);
            const bool byBatch = claimed_.contains(NameKey(file.output));
            if (byBatch || NameExists(file.output)) {
                if (policy_ == TakenName::Skip) return FileOutcome::NameTaken;
                // Replace replaces what was there before the batch, never a file of it.
                if (policy_ == TakenName::KeepBoth || byBatch)
                    file.output = FreeName(file.output, claimed_);
            }
            claimed_.insert(NameKey(file.output));
            // The copy of a folder's tree; where it cannot be made, the step says that
            // its output failed.
            std::error_code ignored;
            fs::create_directories(file.output.parent_path(), ignored);
        }
        // Otherwise the input is no file, and the step refuses it before it writes.

        WorkProgress fileProgress;
        fileProgress.OnAdvance([&] { Follow(index, fileProgress); });
        if (StopRequested(progress_)) fileProgress.RequestStop();
        return plan_.request.direction == BatchDirection::Encrypt
                   ? EncryptToContainer(item.input, file.output, password_, plan_.request.rule,
                                        &fileProgress)
                   : DecryptContainer(item.input, file.output, password_, plan_.request.rule,
                                      &fileProgress);
    }

    // A file's own count, carried over into the batch's; and the batch's stop, into
    // the file's.
    void Follow(std::size_t index, WorkProgress& fileProgress) {
        if (StopRequested(progress_)) fileProgress.RequestStop();
        if (!progress_ || fileProgress.Total() == 0) return;
        // The last unit of a file is counted once the step has ended.
        const std::uint64_t share =
            ShareOf(weights_[index] - 1, fileProgress.Done(), fileProgress.Total());
        const std::lock_guard<std::mutex> lock(counting_);
        std::uint64_t& earned = earned_[index];
        if (share > earned) {
            progress_->Advance(share - earned);
            earned = share;
        }
    }

    // What a file's count has not yet carried over, once its step has ended.
    void CountRest(std::size_t index) {
        if (!progress_) return;
        const std::lock_guard<std::mutex> lock(counting_);
        progress_->Advance(weights_[index] - earned_[index]);
        earned_[index] = weights_[index];
    }

    const BatchPlan& plan_;
    const Text& password_;
    const TakenName policy_;
    WorkProgress* const progress_;
    BatchResult result_;
    std::vector<std::uint64_t> weights_;

    std::mutex names_;  // next_ and claimed_
    std::size_t next_ = 0;
    std::set<fs::path::string_type> claimed_;

    // The batch's count, advanced by one working thread at a time, so that its observer
    // is never called twice at once.
    std::mutex counting_;
    std::vector<std::uint64_t> earned_;  // each file's units carried over so far
};

}  // namespace

fs::path ResultName(const fs::path& input) {
    using Char = fs::path::value_type;
    const fs::path::string_type& native = input.native();
    const fs::path::string_type separators{Char('/'), Char(fs::path::preferred_separator)};
    const std::size_t last = native.find_last_of(separators);
    return last == fs::path::string_type::npos ? input : fs::path(native.substr(last + 1));
}

BatchPlan PlanBatch(const BatchRequest& request) {
    BatchPlan plan{request, {}};
    for (const fs::path& input : request.inputs) {
        std::error_code error;
        if (request.recurse && fs::is_directory(input, error)) {
            PlanTree(input, request.outputFolder / FolderName(input), plan.items);
        } else {
            plan.items.push_back({input, request.outputFolder / ResultName(input), false});
        }
    }
    std::set<fs::path::string_type> seen;
    for (BatchItem& item : plan.items) {
        // An item that is no file fails on its input; it asks no question.
        if (!IsRegularFile(item.input) || ResultName(item.output).empty()) continue;
        item.taken = !seen.insert(NameKey(item.output)).second || NameExists(item.output);
    }
    return plan;
}

bool AnyNameTaken(const BatchPlan& plan) {
    return std::any_of(plan.items.begin(), plan.items.end(),
                       [](const BatchItem& item) { return item.taken; });
}

unsigned BatchWorkers(std::size_t files, unsigned cores) {
    const std::uint64_t byMemory =
        std::max<std::uint64_t>(1, kBatchDerivationMemory / KeyDerivationMemory(StreamLevel));
    const std::uint64_t workers =
        std::min<std::uint64_t>({std::max(cores, 1u), byMemory, std::max<std::size_t>(files, 1)});
    return static_cast<unsigned>(workers);
}

BatchResult RunBatch(const BatchPlan& plan, const Text& password, TakenName policy,
                     WorkProgress* progress, unsigned workers) {
    if (workers == 0) workers = BatchWorkers(plan.items.size(), std::thread::hardware_concurrency());
    workers = static_cast<unsigned>(std::min<std::size_t>(workers, std::max<std::size_t>(plan.items.size(), 1)));
    BatchRun run(plan, password, policy, progress);
    std::vector<std::thread> helpers;
    for (unsigned i = 1; i < workers; ++i) {
        try {
            helpers.emplace_back([&run] { run.Work(); });
        } catch (const std::system_error&) {
            break;  // fewer threads: the calling one works too
        }
    }
    run.Work();
    for (std::thread& helper : helpers) helper.join();
    return run.Finish();
}

}  // namespace lanxiu
