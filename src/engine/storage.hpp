#pragma once
// Where things live on disk: the per-user data directory (profile), the resource root
// (data/, art/, shaders/), and file helpers that never leave a half-written file behind.
#include <filesystem>
#include <optional>
#include <string>

namespace zatra {

namespace fs = std::filesystem;

// The platform's per-user data folder for the game (created when missing), as SDL's
// preference path would give on this system: $XDG_DATA_HOME/zatra or ~/.local/share/zatra.
fs::path default_data_dir();

// The folder holding data/, art/ and shaders/. Set once at start; by default the build's
// source tree, or the folder of the executable when it has a data/ beside it.
const fs::path& resource_root();
void set_resource_root(const fs::path& p);
fs::path resource_path(const std::string& relative);

// Whole-file read; nullopt when it cannot be read or is larger than max_bytes.
std::optional<std::string> read_file(const fs::path& p, std::size_t max_bytes = 64u << 20,
                                     std::string* error = nullptr);

// Writes atomically: a temporary file in the same folder, flushed to disk, then renamed over
// the target. On failure the old file is untouched and the reason is in *error.
// `mode` is the permission of a newly created file (e.g. 0600 for secrets).
bool write_file_atomic(const fs::path& p, const std::string& contents, std::string* error = nullptr,
                       unsigned mode = 0644);

// Removes the temporary files write_file_atomic(p, ...) leaves when the process dies between
// creating one and renaming it. Only for a caller that alone writes p (see FileLock).
// Returns how many were removed.
int remove_stale_temp_files(const fs::path& p);

// An exclusive lock on a file (flock), held from a successful try_lock() until this object
// goes away; the system drops it when the process ends, however it ends. Another holder,
// in this process or another, is refused at once rather than waited for.
class FileLock {
public:
    enum class Result { LOCKED, IN_USE, FAILED };

    FileLock() = default;
    ~FileLock();
    FileLock(FileLock&& o) noexcept;
    FileLock& operator=(FileLock&& o) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Creates the file when missing (mode 0600) and writes this process's id into it once
    // locked. FAILED (with the reason in *error) when the file cannot even be opened.
    Result try_lock(const fs::path& p, std::string* error = nullptr);
    void unlock();
    bool held() const { return fd_ >= 0; }

    // The process id the holder of p wrote (0 when unknown).
    static long holder_pid(const fs::path& p);

private:
    int fd_ = -1;
};

}  // namespace zatra
