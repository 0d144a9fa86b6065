// Decoding and encoding the remote calls that a relay server and a device handle per action.
#include "online/match_setup.hpp"
#include "online/rpc.hpp"

#include <benchmark/benchmark.h>

using namespace zatra;

namespace {
Json action() { return Json{{"t", "attack"}, {"pid", 2}, {"from", Json::array({2, 7})}, {"to", Json::array({2, 5})}}; }
Json queue_info() {
    Json deck = Json::array();
    for (int i = 0; i < 18; ++i) deck.push_back(i % 2 ? "Mago" : "Arqueiro");
    return {{"v", rpc::PROTOCOL},
            {"version", "1.0.0"},
            {"name", "Jogador"},
            {"deck", deck},
            {"skins", {{"background", "classic"}, {"piece", "classic"}, {"card", "classic"}}},
            {"league", 3},
            {"arena", 2},
            {"ranked", false}};
}
}  // namespace

static void BM_DecodeRelayedAction(benchmark::State& st) {
    const auto bytes = rpc::encode("_rpc_relay", Json::array({"request", action()}));
    for (auto _ : st) {
        auto c = rpc::decode(bytes.data(), bytes.size());
        benchmark::DoNotOptimize(c);
    }
    st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations() * bytes.size()));
}
BENCHMARK(BM_DecodeRelayedAction);

static void BM_EncodeRelayedAction(benchmark::State& st) {
    const Json a = action();
    for (auto _ : st) {
        auto b = rpc::encode("_rpc_relayed", Json::array({"request", a}));
        benchmark::DoNotOptimize(b);
    }
}
BENCHMARK(BM_EncodeRelayedAction);

static void BM_DecodeQueueRequest(benchmark::State& st) {
    const auto bytes = rpc::encode("_rpc_queue", Json::array({queue_info()}));
    for (auto _ : st) {
        auto c = rpc::decode(bytes.data(), bytes.size());
        benchmark::DoNotOptimize(c);
    }
}
BENCHMARK(BM_DecodeQueueRequest);

static void BM_RefuseGarbage(benchmark::State& st) {
    std::vector<std::uint8_t> junk(512);
    for (std::size_t i = 0; i < junk.size(); ++i) junk[i] = static_cast<std::uint8_t>(i * 131 + 7);
    for (auto _ : st) {
        auto c = rpc::decode(junk.data(), junk.size());
        benchmark::DoNotOptimize(c);
    }
}
BENCHMARK(BM_RefuseGarbage);

static void BM_DecodeTile(benchmark::State& st) {
    const Json forms[] = {Json{{"x", 3}, {"y", 4}}, Json{{"x", 3.7}, {"y", 4.2}}, Json::array({3, 4})};
    std::size_t i = 0;
    for (auto _ : st) {
        auto t = decode_tile(forms[i++ % 3]);
        benchmark::DoNotOptimize(t);
    }
}
BENCHMARK(BM_DecodeTile);
