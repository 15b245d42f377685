#include "filecrypt/file_flow.h"

#include <new>
#include <stdexcept>
#include <system_error>

#include "fileio/whole_file.h"
#include "platform/file_calls.h"
#include "runtime/crypto_core.h"
#include "runtime/data_protection.h"

namespace fs = std::filesystem;

namespace lanxiu {
namespace {

// Runs a step, turning a lack of memory anywhere in it into its own outcome.
template <typename Step>
FileOutcome Guarded(Step&& step) {
    if (!CryptoSelfTestPasses()) return FileOutcome::SelfTestFailed;
    try {
        return step();
    } catch (const std::bad_alloc&) {
        return FileOutcome::OutOfMemory;
    } catch (const std::length_error&) {
        return FileOutcome::OutOfMemory;
    } catch (const std::system_error& error) {
        // No helper thread could be had: the machine is out of resources. Any other
        // system error (a name that cannot be converted) is the caller's to name.
        if (error.code() != std::errc::resource_unavailable_try_again) throw;
        return FileOutcome::OutOfMemory;
    } catch (const crypto::LibraryFault&) {
        return FileOutcome::SelfTestFailed;
    }
}

}  // namespace

FileOutcome CheckPlainInput(const fs::path& input) {
    // A name that cannot be looked up counts as missing, as it did to the user.
    const EntryKind kind = input.empty() ? EntryKind::Missing : EntryKindThroughLinks(input);
    if (kind == EntryKind::Missing || kind == EntryKind::Unknown) return FileOutcome::InputMissing;
    return IsRegularFile(input) ? FileOutcome::Done : FileOutcome::InputUnreadable;
}

FileOutcome EncryptToContainer(const fs::path& input, const fs::path& output,
                               const Text& password, OutputRule rule, WorkProgress* progress) {
    return Guarded([&] {
        if (const FileOutcome checked = CheckPlainInput(input); checked != FileOutcome::Done)
            return checked;
        if (rule == OutputRule::RefuseInput && SameFile(input, output))
            return FileOutcome::OutputIsInput;
        return EncryptFileToContainer(input, output, password, StreamLevel, progress);
    });
}

FileOutcome DecipherToHeldFile(const fs::path& input, const Text& password, const fs::path& folder,
                               HeldFile& held, WorkProgress* progress) {
    return Guarded([&] { return DecryptContainerToHeldFile(input, password, folder, held, progress); });
}

FileOutcome PlaceRestoredFile(HeldFile& held, const fs::path& input, const fs::path& output,
                              OutputRule rule, WorkProgress* progress) {
    return Guarded([&] {
        if (rule == OutputRule::RefuseInput && SameFile(input, output))
            return FileOutcome::OutputIsInput;
        return PlaceHeldFile(held, output, progress);
    });
}

FileOutcome DecryptContainer(const fs::path& input, const fs::path& output, const Text& password,
                             OutputRule rule, WorkProgress* progress) {
    return Guarded([&] {
        if (rule == OutputRule::RefuseInput && SameFile(input, output))
            return FileOutcome::OutputIsInput;
        return DecryptContainerToFile(input, output, password, progress);
    });
}

}  // namespace lanxiu
