#pragma once
// One run of a program for a test, its output in files, never through a shell; killed when
// the test lets go of it while it still runs.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace zatra::test {

inline std::string slurp(const std::filesystem::path& p) {
    std::ifstream f(p);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

class ChildProgram {
public:
    // Runs `exe` with `args`, standard output into `out` and standard error into `err` (into
    // `out` too when `err` is empty), with the `env` pairs set.
    ChildProgram(const std::string& exe, std::vector<std::string> args, std::filesystem::path out,
                 std::filesystem::path err = {}, const std::vector<std::pair<std::string, std::string>>& env = {})
        : out_(std::move(out)), err_(err.empty() ? out_ : std::move(err)) {
        pid_ = fork();
        if (pid_ == 0) {
            const int o = ::open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int e = err_ == out_ ? o : ::open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (o < 0 || e < 0) _exit(126);
            dup2(o, 1);
            dup2(e, 2);
            for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
            std::string path = exe;
            std::vector<char*> argv{path.data()};
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(path.c_str(), argv.data());
            _exit(127);
        }
    }
    ~ChildProgram() {
        if (pid_ > 0 && code_ == -2) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    ChildProgram(const ChildProgram&) = delete;
    ChildProgram& operator=(const ChildProgram&) = delete;

    // The exit code, or -1 when it did not end within `seconds` (it runs on).
    int wait(double seconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        do {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                return code_;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        } while (std::chrono::steady_clock::now() < end);
        return -1;
    }
    // As wait, but a program that did not end in time is killed.
    int wait_or_kill(double seconds) {
        const int code = wait(seconds);
        if (code_ == -2) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            code_ = -1;
        }
        return code;
    }
    void signal(int sig) {
        if (pid_ > 0 && code_ == -2) kill(pid_, sig);
    }
    void stop() { signal(SIGTERM); }

    std::string log() const { return slurp(err_); }
    // Waits until standard error matches; the first group of the match (or the whole match).
    std::optional<std::string> wait_for(const std::regex& re, double seconds) const {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            std::smatch m;
            const std::string text = log();
            if (std::regex_search(text, m, re)) return m.size() > 1 ? m[1].str() : m[0].str();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return std::nullopt;
    }

private:
    std::filesystem::path out_, err_;
    pid_t pid_ = -1;
    int code_ = -2;
};

}  // namespace zatra::test
