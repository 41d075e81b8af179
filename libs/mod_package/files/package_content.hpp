// The content files of a mod package (everything under assets/ and data/), in a folder
// or a .vmod archive: listed with their limits on number and size, read one at a time
// through a cap, and handed sorted to the content loader.
// Thread rule: the caller's thread; an open archive belongs to one thread at a time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "archives/zip_archive.hpp"
#include "base/result.hpp"
#include "mod_package/content/content_loader.hpp"
#include "mod_package/manifest/manifest_rules.hpp"

namespace varneth::mod_package::files {

// A package folder, or an open package archive.
struct PackageLocation {
    std::filesystem::path path;
    std::shared_ptr<archives::ZipArchive> archive;  // null for a folder
};

struct ContentEntry {
    std::string name;
    std::uint64_t size = 0;
};

struct PackageContent {
    std::filesystem::path path;
    bool is_folder = false;
    // Sorted by bytes, each once.
    std::vector<std::string> names;
    // The content files among them, read and checked.
    content::LoadedContent loaded;
};

// Lists and checks the content of the package at `path` (a folder or a package file),
// its content files loaded with load_content_files.
Result<PackageContent> check_package_content(std::filesystem::path const& path, manifest::CheckedPackage const& package);

// One content file's bytes, at most 16 MiB: "{name} is over 16 MiB".
Result<std::string> read_content_file(PackageLocation const& location, std::string_view name);

// The regular files under the folder's assets/ and data/ in walk order; links, pipes and
// the like refused, at most 65,536 files.
Result<std::vector<ContentEntry>> collect_folder_content(std::filesystem::path const& folder);

struct NamedMod {
    std::string name;
    std::vector<std::string> namespaces;
};

// The first namespace the two mods both claim, as a sentence; nothing when none.
std::optional<std::string> find_namespace_clash(NamedMod const& first, NamedMod const& second);

}  // namespace varneth::mod_package::files
