// Decoding a 500-entry "/api/projectList" reply into its records (json::Decode) against
// nlohmann/json parsing the same text alone. bench/run-bench interleaves the repetitions.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <string>

#include "platform/json/Codec.h"
#include "server/Data/ARSquareData.h"

namespace {

namespace Data = Kiln_UIFramework::Runtime::Common::Data;

// Built once on the first call and kept for the process, so both benchmarks read the same bytes
// and later iterations pay only for a reference.
const std::string& Reply() {
    static const std::string text = [] {
        nlohmann::json list = nlohmann::json::array();
        // The count must match the 500 that DecodeProjectList checks; entry 2, for example, gets
        // operate_id 1002, view_num 74 and project_id 5002.
        for (int i = 0; i < 500; ++i)
            list.push_back({{"operate_id", 1000 + i},
                            {"title", "Experience " + std::to_string(i)},
                            {"list_summary", "A short description of experience number " + std::to_string(i) + "."},
                            {"view_num", i * 37},
                            {"list_image", "https://content.example/images/list-" + std::to_string(i) + ".jpg"},
                            {"project_id", 5000 + i}});
        // The doubled braces make data an object with the key list; single ones would give a
        // two-element array.
        return nlohmann::json{{"code", 0}, {"msg", "ok"}, {"data", {{"list", list}}}}.dump();
    }();
    return text;
}

void DecodeProjectList(benchmark::State& _state) {
    for (auto _ : _state) {
        auto decoded = json::Decode<Data::ARSquareData>(Reply());
        // Ok() comes first, so Value() is read only after a successful decode; a failed or short
        // result ends the run instead of being timed.
        if (!decoded.Ok() || decoded.Value().data.list.size() != 500) {
            _state.SkipWithError("the reply did not decode");
            return;
        }
        benchmark::DoNotOptimize(decoded.Value().data.list.data());
    }
}
BENCHMARK(DecodeProjectList)->Unit(benchmark::kMicrosecond);

void NlohmannParse(benchmark::State& _state) {
    for (auto _ : _state) {
        auto parsed = nlohmann::json::parse(Reply());
        // Uses the result, so the parse can't be optimized away.
        benchmark::DoNotOptimize(parsed.size());
    }
}
BENCHMARK(NlohmannParse)->Unit(benchmark::kMicrosecond);

} // namespace
