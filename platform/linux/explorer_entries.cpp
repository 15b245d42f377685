#include "platform/explorer_entries.h"

namespace lanxiu {

// File managers offer the program through its desktop entry, which the package installs.
EntriesChange AddExplorerEntries(const std::filesystem::path&) {
    return EntriesChange::NotOnThisSystem;
}

EntriesChange RemoveExplorerEntries() { return EntriesChange::NotOnThisSystem; }

}  // namespace lanxiu
