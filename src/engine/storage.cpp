/*
 * Finds the per-user data folder and the resource root, reads and replaces whole files, and guards
 * a file with an flock lock. The resource root is worked out on first use and kept in one static
 * path that the setter overwrites. Writing goes through a temporary file beside the target, and
 * the clean-up function recognises leftovers by that same name pattern, so the two must change
 * together.
 */
#include "engine/storage.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zatra {

fs::path default_data_dir() {
    fs::path base;
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) {
        base = x;
    } else if (const char* h = std::getenv("HOME"); h && *h) {
        base = fs::path(h) / ".local" / "share";
    } else {
        base = fs::temp_directory_path();
    }
    fs::path dir = base / "zatra";
    std::error_code ec;
    fs::create_directories(dir, ec);
    return dir;
}

namespace {
fs::path& root_storage() {
    static fs::path root = [] {
        std::error_code ec;
        fs::path exe = fs::read_symlink("/proc/self/exe", ec);
        if (!ec) {
            // Climbs from the executable's folder and stops before the file system root:
            // /opt/z/bin/app tries /opt/z/bin, /opt/z and /opt. The compiled-in root is the
            // fallback.
            for (fs::path d = exe.parent_path(); !d.empty() && d != d.root_path(); d = d.parent_path()) {
                if (fs::exists(d / "data" / "cards_db", ec) && fs::exists(d / "art", ec)) return d;
            }
        }
        return fs::path(ZATRA_RESOURCE_ROOT);
    }();
    return root;
}
}  // namespace

const fs::path& resource_root() { return root_storage(); }
void set_resource_root(const fs::path& p) { root_storage() = p; }
fs::path resource_path(const std::string& relative) { return resource_root() / relative; }

std::optional<std::string> read_file(const fs::path& p, std::size_t max_bytes, std::string* error) {
    std::error_code ec;
    const auto size = fs::file_size(p, ec);
    if (ec) {
        if (error) *error = ec.message();
        return std::nullopt;
    }
    if (size > max_bytes) {
        if (error) *error = "file too large";
        return std::nullopt;
    }
    std::ifstream in(p, std::ios::binary);
    if (!in) {
        if (error) *error = std::strerror(errno);
        return std::nullopt;
    }
    std::ostringstream ss;
    ss << in.rdbuf();
    // An empty file gives an empty string, not nullopt.
    return ss.str();
}

bool write_file_atomic(const fs::path& p, const std::string& contents, std::string* error, unsigned mode) {
    // Reads errno, so the error paths below save it before close and unlink, which may change it,
    // and restore it first.
    auto fail = [&](const char* what) {
        if (error) *error = std::string(what) + ": " + std::strerror(errno);
        return false;
    };
    const fs::path dir = p.parent_path().empty() ? fs::path(".") : p.parent_path();
    // For save.json this is .save.json.XXXXXX; mkstemp replaces the X's in place, so tmpl then
    // names the real file. It sits in the target's folder because rename cannot cross file
    // systems.
    std::string tmpl = (dir / ("." + p.filename().string() + ".XXXXXX")).string();
    int fd = ::mkstemp(tmpl.data());
    if (fd < 0) return fail("cannot create a temporary file");
    ::fchmod(fd, static_cast<mode_t>(mode));
    const char* data = contents.data();
    std::size_t left = contents.size();
    while (left > 0) {
        // A write may take only part of the data, so the loop goes on from what was accepted.
        ssize_t n = ::write(fd, data, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            int e = errno;
            ::close(fd);
            ::unlink(tmpl.c_str());
            errno = e;
            return fail("cannot write");
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    // Flushed before the rename, or a crash could leave the target's name on contents that never
    // reached the disk.
    if (::fsync(fd) != 0) {
        int e = errno;
        ::close(fd);
        ::unlink(tmpl.c_str());
        errno = e;
        return fail("cannot flush");
    }
    if (::close(fd) != 0) {
        int e = errno;
        ::unlink(tmpl.c_str());
        errno = e;
        return fail("cannot close");
    }
    if (::rename(tmpl.c_str(), p.c_str()) != 0) {
        int e = errno;
        ::unlink(tmpl.c_str());
        errno = e;
        return fail("cannot replace the file");
    }
    // Make the rename itself durable.
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

int remove_stale_temp_files(const fs::path& p) {
    const fs::path dir = p.parent_path().empty() ? fs::path(".") : p.parent_path();
    // The names mkstemp gives for write_file_atomic's template: ".<name>." and six characters.
    const std::string prefix = "." + p.filename().string() + ".";
    constexpr std::size_t SUFFIX = 6;
    int removed = 0;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // For a p named save the prefix .save. has 6 characters, so only names of 12 can match:
        // .save.a1B2c3 does, .save.bak does not.
        if (name.size() != prefix.size() + SUFFIX || name.compare(0, prefix.size(), prefix) != 0) continue;
        std::error_code kind;
        // is_regular_file follows links, so links are ruled out separately.
        if (!it->is_regular_file(kind) || it->is_symlink(kind)) continue;
        std::error_code gone;
        if (fs::remove(it->path(), gone)) ++removed;
    }
    return removed;
}

FileLock::~FileLock() { unlock(); }

// The source gives up its descriptor, so its destructor does not release the lock.
FileLock::FileLock(FileLock&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }

FileLock& FileLock::operator=(FileLock&& o) noexcept {
    if (this != &o) {
        unlock();
        fd_ = o.fd_;
        o.fd_ = -1;
    }
    return *this;
}

FileLock::Result FileLock::try_lock(const fs::path& p, std::string* error) {
    // Drops a lock already held, so after IN_USE or FAILED this object holds nothing.
    unlock();
    const int fd = ::open(p.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        if (error) *error = std::strerror(errno);
        return Result::FAILED;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int e = errno;
        ::close(fd);
        if (e == EWOULDBLOCK) return Result::IN_USE;
        if (error) *error = std::strerror(e);
        return Result::FAILED;
    }
    // Who holds it, for the message another program shows.
    const std::string pid = std::to_string(static_cast<long>(::getpid())) + "\n";
    // Reached only with the lock held, so a refused process never wipes the holder's id.
    // Truncating first keeps digits of a longer old id from trailing a shorter one.
    if (::ftruncate(fd, 0) == 0) {
        const ssize_t n = ::pwrite(fd, pid.data(), pid.size(), 0);
        (void)n;  // the lock holds without it
    }
    fd_ = fd;
    return Result::LOCKED;
}

// The file stays on disk with the id still in it.
void FileLock::unlock() {
    if (fd_ < 0) return;
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
    fd_ = -1;
}

long FileLock::holder_pid(const fs::path& p) {
    auto text = read_file(p, 64);
    if (!text) return 0;
    long pid = 0;
    for (char c : *text) {
        if (c < '0' || c > '9') break;
        // The text 4321 and a newline gives 4321; text that does not start with a digit gives 0.
        pid = pid * 10 + (c - '0');
        if (pid > 1'000'000'000) return 0;
    }
    return pid;
}

}  // namespace zatra
