/*
 * Gives a test process a fresh temporary folder tree, points HOME and the XDG variables into it,
 * and removes the tree on normal exit. The marker variable goes into the environment last; a
 * process that inherits it returns at once and keeps using its parent's folders.
 */
#include "TestIsolation.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

namespace suite::test {

namespace {

std::string SealedRoot;

void RemoveSealedRoot()
{
    // Only the process that made the folders removes them; its children leave them alone.
    if (SealedRoot.empty())
        return;
    std::error_code ignored;
    std::filesystem::remove_all(SealedRoot, ignored);
}

std::string MakeFolder(const std::string& root, const char* name)
{
    const std::string path = root + "/" + name;
    if (::mkdir(path.c_str(), 0700) != 0) {
        std::perror(("cannot make the test folder " + path).c_str());
        std::exit(2);
    }
    return path;
}

} // namespace

void SealTestProcess()
{
    if (std::getenv(SealedVariable))
        return;
    const char* tmp = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkdtemp overwrites the six X's in place, so afterwards
    // pattern holds the real path.
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/suite-test-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        std::perror("cannot make the test's own folders");
        std::exit(2);
    }
    SealedRoot = pattern;
    // Registered before the subfolders are made, so the exit in MakeFolder also removes the root.
    std::atexit(RemoveSealedRoot);
    const std::string home = MakeFolder(SealedRoot, "home");
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", MakeFolder(SealedRoot, "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", MakeFolder(SealedRoot, "data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", MakeFolder(SealedRoot, "cache").c_str(), 1);
    ::setenv("XDG_STATE_HOME", MakeFolder(SealedRoot, "state").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", MakeFolder(SealedRoot, "runtime").c_str(), 1);
    ::setenv(SealedVariable, SealedRoot.c_str(), 1);
}

} // namespace suite::test
