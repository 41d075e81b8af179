// The coverage step of a port, its last: mod by mod, what came over into Varneth and
// why not, from what the earlier steps left in the port folder (`pack.json`,
// `inventory.json`, `resourcepacks.json`, `datapacks.json` and each carried mod's
// `carry-report.json` and harness result), written as `coverage.json` for programs and
// `coverage.md` for people. Also the counts the modpacks page and the terminal show,
// the licence kind of a licence text and the old-layout note of a carried mod.
// Thread rule: runs on the calling thread; `progress` is called on it.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "content/port/downloads/jar_fetch.hpp"
#include "port_pack/jar_records.hpp"
#include "port_pack/port_records.hpp"

namespace varneth::port::pipeline {

// The port records' status, in the order the lists sort by and the tables count in.
using CoverageStatus = port_pack::PortStatus;

// "ported", "partial", "not yet", "not needed".
std::string_view coverage_status_text(CoverageStatus status);

struct CoverageRow {
    std::string key;
    std::string name;
    std::string mod_class;
    std::string tier;
    std::string license;
    std::string license_kind;
    CoverageStatus status = CoverageStatus::NotYet;
    std::string reason{};
    std::string plain{};
    std::uint64_t waiting = 0;
    bool old_layout = false;

    bool operator==(CoverageRow const&) const = default;
};

// Counts over the mod rows that need porting (pack rows and not-needed rows left out).
struct CoverageSummary {
    std::uint64_t total = 0;
    std::uint64_t carried = 0;
    std::uint64_t partial = 0;
    std::uint64_t ready = 0;
    std::uint64_t blocked = 0;
    std::uint64_t later = 0;

    bool operator==(CoverageSummary const&) const = default;
};

CoverageSummary coverage_summary(std::span<CoverageRow const> rows);

// Every row by status, in code order, and how many rows there are: the one count each
// report of a port's coverage gives (the step's progress line, the port's summary), so
// that they never tell one pack two ways.
struct CoverageCounts {
    std::uint64_t rows = 0;
    std::array<std::uint64_t, 4> by_status{};

    std::uint64_t of(CoverageStatus status) const { return by_status[static_cast<std::size_t>(status)]; }
};

CoverageCounts count_coverage(std::span<CoverageRow const> rows);

// "unknown", "restricted", "all-rights-reserved", "copyleft", "permissive" or "custom".
std::string licence_kind(std::string_view licence);

// What a carried mod's report says of a layout from before Minecraft 1.21.
struct OldLayoutNote {
    enum class Kind : std::uint8_t { NotOldLayout, NothingMoved, Note };
    Kind kind = Kind::NotOldLayout;
    std::string text;
    bool operator==(OldLayoutNote const&) const = default;
};

// Reads `mods/{key}/carry-report.json` of the port folder; a key that isn't a plain
// folder name, or a report that can't be read, has no old layout.
OldLayoutNote old_layout_note(std::filesystem::path const& port, std::string_view key);

// The row of a resource-pack or shader-pack key, with its outcome and inventory row
// when there are.
CoverageRow pack_coverage_row(std::string const& key, port_pack::Outcome const* outcome,
                              port_pack::Record const* record);

// The rows of the port folder's inventory, in inventory order, then the resource
// packs the inventory doesn't list.
std::vector<CoverageRow> coverage_rows(std::filesystem::path const& port, std::span<port_pack::Record const> inventory);

// "{name} ({loader} {loader_version}, Minecraft {minecraft})".
std::string pack_title(port_pack::Pack const& pack);

// `status` as its word, `old_layout` only when true.
std::string write_coverage_json(std::span<CoverageRow const> rows);
// Rows as objects or arrays in field order; `plain` defaults to empty, `waiting` to 0,
// `old_layout` to false, and a defaulted key given as null is refused.
Result<std::vector<CoverageRow>> read_coverage_json(std::string_view text);
std::string render_coverage_md(std::string const& title, std::span<CoverageRow const> rows);

// The step: writes `coverage.json` and `coverage.md`, reports one line and gives the
// rows. Failures: the loaders' texts, "{path}: {error}", "coverage.md: {error}".
Result<std::vector<CoverageRow>> write_coverage(std::filesystem::path const& port, downloads::Progress const& progress);

}  // namespace varneth::port::pipeline
