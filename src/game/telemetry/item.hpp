// One telemetry report, the `Item`: an envelope (day, source, version) and a tagged body
// of one of four kinds (perf, crash, bug, benchmark), with the acceptance check every
// item passes before it is kept or sent, and the machine records the bodies carry.
// The body is held as compact JSON already read through its kind's record rules
// (defaults filled in, unknown keys dropped, 32-bit decimals written shortest), so an
// item written back holds exactly the record's keys in the record's order.
// Guarantees: reading refuses a key given twice, a number outside its width and a kind
// or source it does not know; `check_item` changes nothing.
// Thread rule: plain values and pure functions.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "game/telemetry/consent.hpp"

namespace varneth::telemetry {

inline constexpr std::array<std::string_view, 4> k_kind_names = {"perf", "crash", "bug", "benchmark"};

std::string_view kind_name(ReportKind kind);
std::optional<ReportKind> kind_from_name(std::string_view name);

enum class Source : std::uint8_t { Launcher, Game };

struct Display {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t refresh_hz = 0;
    float scale = 0.0f;
};

// The machine a report was made on; the launcher's own leaves the graphics empty.
struct System {
    std::string os, os_version, arch, cpu;
    std::uint16_t threads = 0, cores = 0;
    std::uint32_t cpu_base_mhz = 0, cpu_boost_mhz = 0;
    std::uint16_t ram_gb = 0;
    std::string gpu, gpu_vendor, gpu_kind;
    std::uint32_t vram_mb = 0;
    std::string driver, backend, storage;
    std::optional<Display> display;
    std::string power, form;
};

// The probe's facts for the launcher's own reports; the drive type is that of
// `data_folder`.
System launcher_system(std::filesystem::path const& data_folder);

nlohmann::ordered_json system_json(System const& system);

struct Item {
    std::uint32_t day = 0;
    Source source = Source::Launcher;
    std::string version;
    ReportKind kind = ReportKind::Bug;
    // Compact JSON of the body, in the kind's record form.
    std::string data = "{}";
};

// The body read through the kind's record rules (a benchmark takes any value).
Result<Item> make_item(std::uint32_t day, Source source, std::string version, ReportKind kind,
                       nlohmann::ordered_json const& data);

Result<Item> read_item(std::string_view text);
std::string item_compact(Item const& item);
std::string item_indented(Item const& item);
nlohmann::ordered_json item_value(Item const& item);

// None when the item may be kept and sent, else why not.
std::optional<std::string> check_item(Item const& item);

// 5001 cells of a tenth of a millisecond; the last holds 500 ms and longer.
struct FrameHistogram {
    std::array<std::uint32_t, 5001> cells{};
    std::uint64_t count = 0;
    float max = 0.0f;
};

// The `Summary` record of a histogram: count, p50/p95/p99/max to 0.1 ms, 14 buckets.
nlohmann::ordered_json summarize_histogram(FrameHistogram const& histogram);

}  // namespace varneth::telemetry
