#pragma once

// The process's temporary folder, pointed at a folder of its own while it lives. Drag-out files
// go to the temporary folder under names of the minute: test programs that run side by side, or
// another run's, would otherwise write, read and prune the same files in the user's folder.

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace testsupport {

struct OwnTemporaryFolder {
    OwnTemporaryFolder() {
        root = std::filesystem::temp_directory_path() / ("tessolvik-test-tmp-" + std::to_string(::getpid()));
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root);
        if (const char* previous = std::getenv("TMPDIR"))
            saved = previous;
        ::setenv("TMPDIR", root.c_str(), 1);
        userFolder = root / ("tessolvik-" + std::to_string(::getuid()));
    }
    ~OwnTemporaryFolder() {
        if (saved.empty())
            ::unsetenv("TMPDIR");
        else
            ::setenv("TMPDIR", saved.c_str(), 1);
        std::filesystem::remove_all(root);
    }
    OwnTemporaryFolder(const OwnTemporaryFolder&) = delete;
    OwnTemporaryFolder& operator=(const OwnTemporaryFolder&) = delete;

    std::filesystem::path root;
    /// Where the drag-out files of this user go.
    std::filesystem::path userFolder;
    std::string saved;
};

} // namespace testsupport
