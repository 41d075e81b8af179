// The check of one Java mod's jar: what its metadata and classes say of it (its loader,
// the kinds of behaviour in its code, the gameplay events it reacts to), whether its
// data is laid out as before Minecraft 1.21, and, from the carry of the mod into a
// package of its own, what would come over and what would be left out, condensed into
// `check.json`. Class files unpack under a budget of 1 GiB per jar.
// Thread rule: runs on the calling thread; two checks at once need two folders.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "port_pack/jar_records.hpp"

namespace varneth::port::pipeline {

// "1 block", "3 items".
std::string counted_phrase(std::uint64_t count, std::string_view singular, std::string_view plural);

// Any feature but block shapes and particles.
bool code_has_behaviour(port_pack::Code const& code);

// More data files under 1.20's plural folder names (recipes, loot_tables, tags/items
// ...) than under 1.21's singular ones.
bool uses_pre_1_21_layout(std::span<std::string const> names);

// "neoforge", "forge", "fabric", "quilt" or empty, by the first marker file present.
std::string jar_loader(std::span<std::string const> names);

// The check's record from a carry report: ports, skipped, namespaces, verdict and summary.
void apply_carry_report(port_pack::Check& check, std::string_view report_text, port_pack::Census const& census);

// Carries the jar alone into `folder` and writes `check.json` there, giving the record
// back. Failures before the folder is made write nothing: the jar's metadata,
// "{jar}: {error}", "{jar}: its classes unpack to more than 1 GiB", "{folder}: {error}".
// A carry that fails is no failure of the check: its summary says why.
Result<port_pack::Check> check_java_mod(std::filesystem::path const& jar, std::filesystem::path const& folder);

}  // namespace varneth::port::pipeline
