// The libraries of a resolved version document: which of them the rules allow, the
// class path they make, and the native libraries older versions unpack before a launch.
// Guarantees: every path from the document or a natives jar is checked before it is
// joined; a native file changes only by the rename of a whole temporary sibling, so a
// game already running from the shared natives folder never sees a file cut short; an
// entry whose file already has its size and CRC-32 is not written again. Nothing is
// downloaded.
// Thread rule: pure functions over files; any thread.
#pragma once

#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "services/downloads/records.hpp"

namespace varneth::java {

namespace fs = std::filesystem;

// The operating system name version documents use for this computer.
inline constexpr std::string_view k_launch_os = "linux";

// Whether a "rules" value lets a library or argument in on this OS (64-bit x86) with
// these launch features: no array allows, an empty array refuses, the last matching
// rule decides, none matching refuses.
bool rules_allow(nlohmann::ordered_json const& rules, std::string_view os, std::vector<std::string> const& features);

// The class path: each allowed library's libraries/<artifact path> once, in order, then
// versions/<jar>/<jar>.jar. "The version file has no id", "Unsafe path {quoted} in the
// version file".
Result<std::vector<fs::path>> classpath_entries(nlohmann::ordered_json const& document, fs::path const& game,
                                                std::string_view os);

// Every file a launch of the resolved document reads that the document pins by
// address and SHA-1: the allowed libraries and natives jars, the client jar and the
// asset index, each once, with the size the document lists (when it does).
// "Unsafe path {quoted} in the version file".
Result<std::vector<downloads::Artifact>> pinned_launch_files(nlohmann::ordered_json const& document,
                                                             fs::path const& game, std::string_view os);

// The files that are missing, are no plain file, or have another size than listed:
// one `stat` each, nothing read.
std::vector<downloads::Artifact> files_not_in_place(std::vector<downloads::Artifact> const& files);

// Unpacks every allowed natives jar into `natives`, leaving out folder entries, names
// that would leave the folder and names under an exclusion prefix.
// "{natives}: {error}", "{jar}: {error}", "{file}: {error}", or a bare error text.
Result<void> extract_natives(nlohmann::ordered_json const& document, fs::path const& game, std::string_view os,
                             fs::path const& natives);

}  // namespace varneth::java
