// The worldgen upgrade of one data pack made for an older game, into the layout the
// port calls "26.3": every world-generation file goes through the rewrite of its kind,
// the carver and feature folders take their new names, the density functions and
// material rules taken out of noise settings are written as files of their own, and
// pack.mcmeta is stamped with pack format 121. Every data JSON file is written again
// in the two-space form; files that are no JSON, or do not read as strict JSON, pass
// through byte for byte.
//
// It never fails: what may not behave as before is counted in the report, whose keys
// the caller lists as the pack's notes. Nothing here touches the disk.
// Thread rule: a pure function on the calling thread.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "port_pack/worldgen/upgrade_report.hpp"

namespace varneth::port_pack::worldgen {

inline constexpr int k_upgraded_pack_format = 121;

// Takes each upgraded file, its path inside the pack and its bytes, as soon as it is
// made. A path may come more than once; its later bytes are the file's.
using UpgradedFileSink = std::function<void(std::string const& path, std::string bytes)>;

// `files` by their path inside the pack ("pack.mcmeta", "data/ns/worldgen/biome/x.json").
// Each upgraded file goes to `sink` as it is made instead of being held, so a pack
// written out as it goes never has its whole output in memory at once; returns the
// report.
UpgradeReport upgrade_data_pack(std::map<std::string, std::string> const& files, UpgradedFileSink const& sink);

// The report's notes: every caveat, then every kept type, each in ascending order.
std::vector<std::string> upgrade_notes(UpgradeReport const& report);

}  // namespace varneth::port_pack::worldgen
