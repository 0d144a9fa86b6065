/*
 * Creates a uniquely named folder on construction and deletes it with its contents on destruction,
 * so a test declares it before the services that use it.
 */
#pragma once
// A temporary folder for one test's profile, removed with it.
#include <cstdlib>
#include <filesystem>
#include <string>

namespace zatra::test {

class TempDir {
public:
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "zatra-app-test-XXXXXX").string();
        // mkdtemp replaces the X characters in place and so needs a writable buffer. If it fails,
        // path_ stays empty and the destructor removes nothing.
        if (char* made = mkdtemp(tmpl.data())) path_ = made;
    }
    ~TempDir() {
        // With an error code remove_all reports failure without throwing a filesystem error out of
        // the destructor.
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    // Two owners of one path would delete the folder while the other still uses it.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace zatra::test
