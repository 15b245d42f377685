#pragma once
// The folders of a test: the real file system of a temporary tree, with a scripted layer
// on top that makes any folder look like the root of a mounted file system, changes the
// world just before a rename (as another program might between the check and the
// rename), and records every rename asked for.
#include <functional>
#include <set>
#include <utility>
#include <vector>

#include "platform/system_folder_system.h"

namespace lanxiu {

class FakeFolderSystem final : public FolderSystem {
public:
    std::set<std::filesystem::path> volumeRoots;
    // Runs once, just before the next rename reaches the file system.
    std::function<void()> beforeRename;
    std::vector<std::pair<std::filesystem::path, std::filesystem::path>> renames;

    PathFacts Inspect(const std::filesystem::path& path) override {
        PathFacts facts = system_.Inspect(path);
        if (volumeRoots.contains(path)) facts.volumeRoot = true;
        return facts;
    }

    [[nodiscard]] bool Rename(const std::filesystem::path& from,
                              const std::filesystem::path& to) override {
        renames.emplace_back(from, to);
        if (beforeRename) std::exchange(beforeRename, nullptr)();
        return system_.Rename(from, to);
    }

private:
    SystemFolderSystem system_;
};

}  // namespace lanxiu
