// Stamps that let an export step skip work a previous preparation already did: the
// digests of its inputs and outputs, written beside the outputs or kept in the
// resources record, and compared on the next run.
// Thread rule: any thread; digests of several files are taken on the worker pool.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "prepare/jar.hpp"
#include "prepare/pyjson.hpp"

namespace varneth::prepare {

namespace fs = std::filesystem;

class PrepareContext;

// {relative "/" path: SHA-256} of each file, in the given order; "{path} is outside {root}".
Result<pyjson::Value> relative_digests(fs::path const& root, std::vector<fs::path> const& files);

// The SHA-256 of output/{name}, as a text value.
Result<pyjson::Value> output_digest(PrepareContext const& run, std::string_view name);
// {name: SHA-256} of each output file, in order; the files lie in `folder`, the run's
// output folder when it is empty.
Result<pyjson::Value> files_stamp(PrepareContext const& run, std::vector<std::string> const& names, fs::path const& folder = {});
// Writes {"inputs": inputs, "outputs": files stamp}.
Result<void> write_stamp(PrepareContext const& run, fs::path const& stamp, pyjson::Value const& inputs,
                         std::vector<std::string> const& names, fs::path const& folder = {});
// True when the stamp file records these inputs and the outputs as they are now.
bool stamp_is_current(PrepareContext const& run, fs::path const& stamp, pyjson::Value const& inputs,
                      std::vector<std::string> const& names, fs::path const& folder = {});
// True when the previous record's `key` object holds each file's current digest.
Result<bool> outputs_match_record(PrepareContext const& run, std::string_view key, std::vector<std::string> const& names);
// True when the previous record and the current inputs agree on "server_sha256".
bool server_digest_matches(PrepareContext const& run);
// A copy of the value of the first pair named `key`.
pyjson::Value step_stamp(std::vector<std::pair<std::string, pyjson::Value>> const& stamps, std::string_view key);

}  // namespace varneth::prepare
