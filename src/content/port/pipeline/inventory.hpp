// The inventory step of a port: one row per file of the pack's `pack.json`, saying
// which mod it is, how the port classes it (a reviewed row, else rules over its jar,
// its Modrinth facts and where it sits in the pack), which mods of the pack it needs
// and its dependency layer. The rows are written as `inventory.json` (what the later
// steps read) and `inventory.csv` (a table for people). Online, the port's Modrinth
// cache `modrinth.json` is brought up to date first; a Modrinth that can't be reached
// is reported and the rows rest on what the cache holds.
// Thread rule: runs on the calling thread; `progress` is called on it, in order.
#pragma once

#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "content/port/downloads/jar_fetch.hpp"
#include "port_pack/jar_records.hpp"
#include "content/port/downloads/modrinth_cache.hpp"
#include "port_pack/port_records.hpp"

namespace varneth::port::pipeline {

// Adds to the cache what Modrinth knows of the SHA-1s given; the launcher passes its
// Modrinth client. An empty function is the offline mode: no request at all.
using ModrinthLookup = std::function<Result<void>(downloads::Cache& cache, std::span<std::string const> sha1s)>;

// The rows of the pack's files, sorted by layer, then key (stable). Never fails: a
// missing jar, an unreadable jar or no Modrinth facts simply leave fields empty.
std::vector<port_pack::Record> classify_pack_files(port_pack::Pack const& pack, downloads::Cache const& cache,
                                                   std::filesystem::path const& port);

// The text of `inventory.csv`: a header line, then one line per row, fields holding a
// comma, a double quote or a line feed quoted with their quotes doubled.
std::string inventory_csv(std::span<port_pack::Record const> rows);

// Reads `pack.json` and `modrinth.json`, looks the pack's files up on Modrinth when
// `modrinth` is set (saving the cache when that worked), writes both inventory files
// and reports the summary of the rows. Failures: `load_pack`'s text, "{path}: {error}"
// for `modrinth.json` or `inventory.json`, "inventory.csv: {error}".
Result<std::vector<port_pack::Record>> build_inventory(std::filesystem::path const& port,
                                                       ModrinthLookup const& modrinth,
                                                       downloads::Progress const& progress);

}  // namespace varneth::port::pipeline
