/*
 * Pins down the exact refusal texts of `check_item`, the exact JSON that `read_item` and
 * `item_compact` yield, and the numbers of `summarize_histogram`. The first two tests run tables
 * of cases, with the case's name or text traced so that a failure shows which one broke. Items are
 * built through `make_item`, so the bodies of perf, crash and bug cases already carry their
 * defaults, and the padding helpers must count those bytes. Comparing whole strings means a change
 * in key order, defaults or number format fails here.
 */
#include "game/telemetry/item.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace varneth::telemetry {
namespace {

using Json = nlohmann::ordered_json;

Item bug_with_text(std::string text) {
    return make_item(20436, Source::Launcher, "0.2.108", ReportKind::Bug, Json{{"text", std::move(text)}}).value();
}

// An item of the kind whose compact JSON is exactly `size` bytes, padded in one text.
Item item_of_size(ReportKind kind, std::size_t size) {
    // The padded key has to be one the kind's schema knows, or `read_record` would drop it and the
    // size would not grow. A perf body has no "text", so perf items are padded by `perf_at`
    // instead.
    char const* key = kind == ReportKind::Benchmark ? "pad" : kind == ReportKind::Crash ? "error" : "text";
    auto item = make_item(1, Source::Game, "v", kind, Json{{key, "x"}}).value();
    auto base = item_compact(item).size();
    // The measured item already holds one x, hence the 1, and each further x adds one byte. If it
    // measured 500 bytes, a target of 32768 would need 32269 of them. A target more than one byte
    // below the measured size would wrap the unsigned length.
    return make_item(1, Source::Game, "v", kind, Json{{key, std::string(1 + size - base, 'x')}}).value();
}

TEST(ReportItem, ChecksSizeVersionAndTheKindsRules) {
    struct Case {
        char const* name;
        Item item;
        std::optional<std::string> refusal;
    };
    auto perf_at = [](std::size_t size) {
        auto item = make_item(1, Source::Game, "v", ReportKind::Perf, Json::object()).value();
        auto base = item_compact(item).size();
        // The empty perf item has no "slow_frames" key, so the bytes of the key, its comma and one
        // entry with default numbers are taken off before the span is filled. The span ends up far
        // over 64 bytes, but the size test comes first and decides the refusal.
        auto pad = size - base - std::string(R"(,"slow_frames":[{"span":"","frames":0,"frame_max_ms":0.0,"span_max_ms":0.0}])").size();
        return make_item(1, Source::Game, "v", ReportKind::Perf,
                         Json{{"slow_frames", Json::array({Json{{"span", std::string(pad, 's')}}})}})
            .value();
    };
    // One entry over the limit of 16, with short spans so that only the count can be at fault.
    Json seventeen = Json::array();
    for (int i = 0; i < 17; ++i) seventeen.push_back(Json{{"span", "a"}});
    // Most rules are tried on both sides of their edge. The bug at its limit shows that 81920
    // bytes pass the size test, since the refusal it gets is about characters. The blank bug
    // includes a no-break space, which must count as white space as well.
    Case const cases[] = {
        {"bug at its limit", item_of_size(ReportKind::Bug, 81920), "a bug report is at most 4000 characters"},
        {"crash at its limit", item_of_size(ReportKind::Crash, 32768), std::nullopt},
        {"crash one over", item_of_size(ReportKind::Crash, 32769), "a crash item of 32769 bytes is over its 32768 bytes"},
        {"perf one over", perf_at(4097), "a perf item of 4097 bytes is over its 4096 bytes"},
        {"version of 65 bytes", make_item(1, Source::Game, std::string(65, 'v'), ReportKind::Crash, Json::object()).value(),
         "the version is too long"},
        {"version of 64 bytes", make_item(1, Source::Game, std::string(64, 'v'), ReportKind::Crash, Json::object()).value(),
         std::nullopt},
        {"blank bug", bug_with_text(" \t\n\u00a0"), "a bug report needs text"},
        {"4000 characters", bug_with_text(std::string(4000, 'a')), std::nullopt},
        {"4001 characters", bug_with_text(std::string(4001, 'a')), "a bug report is at most 4000 characters"},
        {"17 slow frames", make_item(1, Source::Game, "v", ReportKind::Perf, Json{{"slow_frames", seventeen}}).value(),
         "at most 16 slow-frame spans of 64 bytes"},
        {"benchmark array", make_item(1, Source::Launcher, "v", ReportKind::Benchmark, Json::array()).value(),
         "a benchmark report is a JSON object"},
        {"benchmark object", make_item(1, Source::Launcher, "v", ReportKind::Benchmark, Json::object()).value(),
         std::nullopt},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(check_item(c.item), c.refusal);
    }
}

TEST(ReportItem, ReadsByTheRecordRules) {
    struct Case {
        char const* text;
        std::optional<std::string> written;  // nothing: refused
    };
    // The accepted cases show "data" given before "kind", a kind given by index, an unknown key
    // dropped, repeated detail names kept, a null log left out and a partial display filled up,
    // with the scale 2 written as 2.0. Among the refusals, 65536 and 256 are one more than 16 and
    // 8 bits hold.
    Case const cases[] = {
        {R"({"day":1,"source":"game","version":"v","data":{},"kind":"perf"})",
         R"({"day":1,"source":"game","version":"v","kind":"perf","data":{"system":{"os":"","os_version":"","arch":"","cpu":"","threads":0,"cores":0,"cpu_base_mhz":0,"cpu_boost_mhz":0,"ram_gb":0,"gpu":"","gpu_vendor":"","gpu_kind":"","vram_mb":0,"driver":"","backend":"","storage":"","power":"","form":""},"settings":{"render_distance":0,"simulation_distance":0,"max_fps":0,"vsync":false,"fullscreen":false,"graphics":""},"seconds":0,"frames":{"count":0,"p50_ms":0.0,"p95_ms":0.0,"p99_ms":0.0,"max_ms":0.0,"buckets":[]},"peak_ram_mb":0}})"},
        {R"({"day":1,"source":"game","version":"v","kind":1,"data":{"extra":1,"details":[["a","b"],["a","c"]]}})",
         R"({"day":1,"source":"game","version":"v","kind":"crash","data":{"system":{"os":"","os_version":"","arch":"","cpu":"","threads":0,"cores":0,"cpu_base_mhz":0,"cpu_boost_mhz":0,"ram_gb":0,"gpu":"","gpu_vendor":"","gpu_kind":"","vram_mb":0,"driver":"","backend":"","storage":"","power":"","form":""},"error":"","stack":"","thread":"","details":[["a","b"],["a","c"]]}})"},
        {R"({"day":1,"source":"launcher","version":"v","kind":"bug","data":{"text":"t","log":null,"system":{"display":{"scale":2}}}})",
         R"({"day":1,"source":"launcher","version":"v","kind":"bug","data":{"system":{"os":"","os_version":"","arch":"","cpu":"","threads":0,"cores":0,"cpu_base_mhz":0,"cpu_boost_mhz":0,"ram_gb":0,"gpu":"","gpu_vendor":"","gpu_kind":"","vram_mb":0,"driver":"","backend":"","storage":"","display":{"width":0,"height":0,"refresh_hz":0,"scale":2.0},"power":"","form":""},"text":"t"}})"},
        {R"({"day":1,"source":"game","version":"v","kind":4,"data":{}})", std::nullopt},
        {R"({"day":1,"source":"server","version":"v","kind":"bug","data":{}})", std::nullopt},
        {R"({"day":1,"day":2,"source":"game","version":"v","kind":"bug","data":{}})", std::nullopt},
        {R"({"source":"game","version":"v","kind":"bug","data":{}})", std::nullopt},
        {R"({"day":1,"source":"game","version":"v","kind":"crash","data":{"details":[["a"]]}})", std::nullopt},
        {R"({"day":1,"source":"game","version":"v","kind":"perf","data":{"system":{"threads":65536}}})", std::nullopt},
        {R"({"day":1,"source":"game","version":"v","kind":"perf","data":{"settings":{"render_distance":256}}})", std::nullopt},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        auto item = read_item(c.text);
        ASSERT_EQ(item.has_value(), c.written.has_value()) << (item ? "" : item.error());
        // Refused cases have no item to write, so they end with the assertion above.
        if (item) { EXPECT_EQ(item_compact(*item), *c.written); }
    }
    EXPECT_EQ(kind_from_name("Perf"), std::nullopt);
    EXPECT_EQ(kind_from_name("performance"), std::nullopt);
    EXPECT_EQ(kind_from_name("benchmark"), ReportKind::Benchmark);
}

TEST(ReportItem, SummarizesAHistogram) {
    FrameHistogram histogram;
    // Cell 160 stands for 16.0 ms and falls in bucket 6, and cell 330 for 33.0 ms in bucket 9. The
    // 50th sample is the last one in cell 160, so p50 is its upper edge, 16.1, while ranks 95 and
    // 99 land in cell 330 and give 33.1.
    histogram.cells[160] = 50;
    histogram.cells[330] = 50;
    histogram.count = 100;
    histogram.max = 40.0f;
    EXPECT_EQ(summarize_histogram(histogram).dump(),
              R"({"count":100,"p50_ms":16.1,"p95_ms":33.1,"p99_ms":33.1,"max_ms":40.0,"buckets":[0,0,0,0,0,0,50,0,0,50,0,0,0,0]})");
    // The largest sample now lies below the upper edge of cell 330, so it caps the percentile.
    histogram.max = 33.0f;
    EXPECT_EQ(summarize_histogram(histogram)["p99_ms"].get<double>(), 33.0);
    EXPECT_EQ(summarize_histogram(FrameHistogram{}).dump(),
              R"({"count":0,"p50_ms":0.0,"p95_ms":0.0,"p99_ms":0.0,"max_ms":0.0,"buckets":[0,0,0,0,0,0,0,0,0,0,0,0,0,0]})");

    // A frame of 700 ms sits in the last cell, whose percentile is the largest sample.
    FrameHistogram slow;
    slow.cells[5000] = 1;
    slow.count = 1;
    slow.max = 700.0f;
    EXPECT_EQ(summarize_histogram(slow).dump(),
              R"({"count":1,"p50_ms":700.0,"p95_ms":700.0,"p99_ms":700.0,"max_ms":700.0,"buckets":[0,0,0,0,0,0,0,0,0,0,0,0,0,1]})");
    // More samples than the cells hold: the ranks past them are the largest sample.
    FrameHistogram short_of_cells;
    short_of_cells.cells[100] = 10;
    // Half the samples are in no cell. Rank 10 is still reached in cell 100, giving 10.1, but rank
    // 19 is not and falls back to 30.0.
    short_of_cells.count = 20;
    short_of_cells.max = 30.0f;
    auto summary = summarize_histogram(short_of_cells);
    // Comparing with the double 10.1 is exact only because `f32_value` goes through the shortest
    // digits; the float widened directly would differ.
    EXPECT_EQ(summary["p50_ms"].get<double>(), 10.1);
    EXPECT_EQ(summary["p95_ms"].get<double>(), 30.0);

    // Each cell belongs to the range of its own value.
    struct Cell {
        std::size_t cell;
        std::size_t bucket;
    };
    // Cells on either side of the bounds 16.69, 33.29 and 249.99: 16.6 and 16.7, 33.2 and 33.3,
    // 249.9 and 250.0 must fall into different buckets.
    for (auto const& c : {Cell{166, 6}, Cell{167, 7}, Cell{332, 9}, Cell{333, 10}, Cell{2499, 12}, Cell{2500, 13}}) {
        SCOPED_TRACE(c.cell);
        FrameHistogram one;
        one.cells[c.cell] = 1;
        one.count = 1;
        one.max = static_cast<float>(c.cell) / 10.0f;
        EXPECT_EQ(summarize_histogram(one)["buckets"][c.bucket].get<std::uint32_t>(), 1u);
    }
}

}  // namespace
}  // namespace varneth::telemetry
