// Matches per second of the headless simulation (items_per_second), one core, no pauses.
#include "app/headless/sim_match.hpp"
#include "rules/services.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// The profile of the run lives in a folder of its own, removed afterwards.
struct ScratchProfile {
    std::filesystem::path dir;
    ScratchProfile() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "zatra-sim-bench-XXXXXX").string();
        if (char* made = mkdtemp(tmpl.data())) dir = made;
    }
    ~ScratchProfile() {
        std::error_code ec;
        if (!dir.empty()) std::filesystem::remove_all(dir, ec);
    }
};

void BM_SimMatch(benchmark::State& state) {
    ScratchProfile scratch;
    zatra::Services services(zatra::ServicesOptions{scratch.dir});
    zatra::app::SimMatchOptions opts;
    std::uint64_t index = 0;
    long long rounds = 0;
    for (auto _ : state) {
        opts.seed = zatra::app::match_seed(1, index++);
        const auto r = zatra::app::play_sim_match(services, opts);
        rounds += r.rounds;
        benchmark::DoNotOptimize(r.winner);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["rounds_per_match"] =
        benchmark::Counter(static_cast<double>(rounds) / static_cast<double>(std::max<std::uint64_t>(index, 1)));
}
BENCHMARK(BM_SimMatch)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

}  // namespace
