// libFuzzer target: every input is a replay file. Build with clang and -DZATRA_FUZZ=ON, then
// run e.g. `replay_load_fuzz -max_total_time=600 corpus_dir tests/fuzz/corpus/replay`.
#include "replay_load_check.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

zatra::Services& services() {
    static const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("zatra_replay_fuzz_" + std::to_string(::getpid()));
    static auto s = std::make_unique<zatra::Services>(zatra::ServicesOptions{dir});
    return *s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string problem =
        zatra::fuzz::check_replay_load(std::string_view(reinterpret_cast<const char*>(data), size), services());
    if (!problem.empty()) {
        std::fprintf(stdout, "replay load fault: %s\n", problem.c_str());
        std::fflush(stdout);
        std::abort();
    }
    return 0;
}
