// Which namespaces a mod's jar brings besides its own: the split of a pack entry name
// into root, namespace and rest, and the extra namespaces the mod's own files refer
// to (a namespace only another claimed namespace refers to is claimed as well).
// Thread rule: an open archive belongs to one thread at a time.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archives/zip_archive.hpp"
#include "base/result.hpp"

namespace varneth::port_pack::carry {

struct PackPath {
    std::string_view root;
    std::string_view name_space;
    std::string_view rest;
};

// "data" or "assets", a namespace and a non-empty rest; none for anything else.
std::optional<PackPath> split_pack_path(std::string_view name);

// The namespaces besides the mod's own that its jar's files use and its own JSON
// refers to, sorted. Never fails.
std::vector<std::string> extra_namespaces(archives::ZipArchive const& archive, std::string_view mod_id,
                                          std::function<bool(std::string_view)> const& known);

// The same for the jar at a path: "{path}: {error}" when it can't be opened.
Result<std::vector<std::string>> jar_namespaces(std::filesystem::path const& jar, std::string_view mod_id,
                                                std::function<bool(std::string_view)> const& known);

}  // namespace varneth::port_pack::carry
