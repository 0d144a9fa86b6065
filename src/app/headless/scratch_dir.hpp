#pragma once
// A private temporary folder for a headless run's profile, removed at the end, so a tool
// never reads or writes the player's own profile.
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace zatra::app {

class ScratchDir {
public:
    explicit ScratchDir(const char* stem = "zatra-run") {
        std::error_code ec;
        std::string tmpl = (std::filesystem::temp_directory_path(ec) / (std::string(stem) + "-XXXXXX")).string();
        if (ec) tmpl = "/tmp/" + std::string(stem) + "-XXXXXX";
        if (char* made = mkdtemp(tmpl.data())) path_ = made;
    }
    ~ScratchDir() {
        if (path_.empty()) return;
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace zatra::app
