// libFuzzer target: every input is a save file. Build with clang and -DZATRA_FUZZ=ON, then
// run e.g. `profile_load_fuzz -close_fd_mask=2 -max_total_time=600 corpus_dir tests/fuzz/corpus/profile`
// (the mask silences the loader's log lines about files kept aside, not libFuzzer's own).
#include "profile_load_check.hpp"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

const std::filesystem::path& work_dir() {
    static const std::filesystem::path d =
        std::filesystem::temp_directory_path() / ("zatra_profile_fuzz_" + std::to_string(::getpid()));
    return d;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    zatra::SecretStore::set_backend(std::make_shared<zatra::fuzz::NoSecrets>());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string problem =
        zatra::fuzz::check_profile_load(std::string_view(reinterpret_cast<const char*>(data), size), work_dir());
    if (!problem.empty()) {
        std::fprintf(stdout, "profile load fault: %s\n", problem.c_str());
        std::fflush(stdout);
        std::abort();
    }
    return 0;
}
