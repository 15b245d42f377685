#pragma once
// Many files encrypted, or decrypted, each on its own, under one password into one
// folder: for the file page's batch and lanxiu-file's. Every file goes through the
// single-file steps (EncryptToContainer, DecryptContainer), so a file of a batch ends
// exactly as it would alone; a batch of one file is the single-file road.
//
// In two calls, so that a window can ask its question once, between them:
//
//   BatchPlan plan = PlanBatch({BatchDirection::Encrypt, paths, folder, recurse});
//   if (AnyNameTaken(plan)) policy = ...ask the user: replace, skip or keep both...;
//   BatchResult result = RunBatch(plan, password.text(), policy, &progress);
//   for (const BatchFileResult& file : result.files)
//       if (file.outcome != FileOutcome::Done) ...status_text::EncryptText(file.outcome)...
//   ...status_text::BatchSummaryText(true, result.done, result.failed, result.undone)...
//
// RunBatch is long work: run it off the window's thread (BackgroundWork::Run). It
// touches no widget.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "filecrypt/file_flow.h"
#include "filecrypt/file_outcome.h"
#include "runtime/progress.h"
#include "runtime/types.h"

namespace lanxiu {

enum class BatchDirection { Encrypt, Decrypt };

// What a batch does with a name that is taken in the output folder: by a file that was
// there before, or by an earlier file of the same batch (which is never replaced).
enum class TakenName {
    Replace,   // the new file replaces the one there, once it is whole
    Skip,      // the file is left out, with the outcome NameTaken
    KeepBoth,  // the new file gets a free name: "report (2).doc", "report (3).doc"...
};

struct BatchRequest {
    BatchDirection direction = BatchDirection::Encrypt;
    // Files; and folders, which only count when recurse is set (otherwise each is one
    // input that fails as the single-file road fails for a folder).
    std::vector<std::filesystem::path> inputs;
    std::filesystem::path outputFolder;
    // A folder's files, at every depth, go into a copy of its tree under outputFolder,
    // headed by the folder's own name. Links to folders are not followed.
    bool recurse = false;
    // Whether an output may name its own input (a decrypt into the container's folder,
    // under Replace). RefuseInput, as lanxiu-file's default.
    OutputRule rule = OutputRule::RefuseInput;
};

struct BatchItem {
    std::filesystem::path input;
    // The file's own name in outputFolder, as the single-file road names it (ResultName),
    // under the copy of its folder's tree when it was found in one.
    std::filesystem::path output;
    // When planned: something already has that name, or an earlier item has it too.
    bool taken = false;
};

struct BatchPlan {
    BatchRequest request;
    std::vector<BatchItem> items;  // in the order of the inputs; a folder's sorted by name
};

// The name that the result of input takes, as the file page proposes it: the part of
// the path after its last separator ("/", and "\" on Windows), empty when it ends in one.
// The same for both directions: a container bears its file's name, and gives it back.
[[nodiscard]] std::filesystem::path ResultName(const std::filesystem::path& input);

// Lists every file of the request with its output, without writing anything. Reads the
// folders' trees (when recurse) and whether the outputs' names are taken; a folder that
// cannot be read becomes one item, which fails as the single-file road fails for it.
[[nodiscard]] BatchPlan PlanBatch(const BatchRequest& request);

// Whether any item's name was taken when planned: the caller asks its question then.
[[nodiscard]] bool AnyNameTaken(const BatchPlan& plan);

struct BatchFileResult {
    std::filesystem::path input;
    std::filesystem::path output;  // where it went: under KeepBoth, perhaps a new name
    FileOutcome outcome = FileOutcome::Cancelled;
};

struct BatchResult {
    std::vector<BatchFileResult> files;  // the plan's items, in its order
    std::size_t done = 0;                // outcome Done
    std::size_t failed = 0;              // any other outcome but Cancelled (NameTaken too)
    std::size_t undone = 0;              // Cancelled: stopped, or never started
};

// The most key derivations that a batch runs at once: the memory that scrypt takes for
// each (KeyDerivationMemory of the container's level, which a reader also caps) must
// stay within this in total. 1 GiB, and 1 MiB for the few KiB that OpenSSL takes beyond
// the 128 MiB of each: eight derivations at StreamLevel.
inline constexpr std::uint64_t kBatchDerivationMemory =
    (std::uint64_t{1} << 30) + (std::uint64_t{1} << 20);

// How many files a batch works on at once: one a core, no more than there are files,
// and no more than kBatchDerivationMemory allows; at least one.
[[nodiscard]] unsigned BatchWorkers(std::size_t files, unsigned cores);

// Encrypts or decrypts every item of plan under password, workers files at once (0: as
// BatchWorkers gives it for this machine's cores). Each container gets its own fresh
// salt and file key, as a single file does.
//
// Names are looked at again as each file starts (the plan may be old): a taken name is
// replaced only under Replace, and never when an earlier item of the batch wrote it.
// Folders of the tree's copy are made as their first file starts.
//
// progress, when given, is started over the whole batch (the files' sizes, and a share
// for each key derivation) and advanced from the working threads, one at a time. A stop
// request ends each file being written as the single-file road ends it, with nothing
// written (Cancelled), and starts no more; what was finished stays. The files not
// started are Cancelled too.
//
// Each file's outcome is its single-file step's, or NameTaken (Skip), or NameUnusable
// (a name that the system's file functions cannot take). Throws only std::bad_alloc,
// when memory for the batch's own lists runs out.
[[nodiscard]] BatchResult RunBatch(const BatchPlan& plan, const Text& password, TakenName policy,
                                   WorkProgress* progress = nullptr, unsigned workers = 0);

}  // namespace lanxiu
