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

}  // namespace zatra
