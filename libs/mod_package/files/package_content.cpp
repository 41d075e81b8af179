/*
 * Lists a mod package's content files, checks their names and sizes, and loads them through one
 * capped reader. A folder is walked on disk, while an archive's entries are first checked against
 * their local headers and the entry name rules. Both sources yield the same kind of entry list, so
 * the limits, sorting and loading that follow are shared. The sizes checked there are only
 * declared or listed ones; read_content_file enforces the cap again on the bytes it really gets.
 */
#include "mod_package/files/package_content.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <nlohmann/json.hpp>

#include "base/files.hpp"
#include "base/text.hpp"
#include "mod_package/manifest/entry_name.hpp"
#include "mod_package/files/package_reader.hpp"

namespace varneth::mod_package::files {

namespace fs = std::filesystem;

namespace {

// Two error texts spell this number out and have to change with it.
constexpr std::size_t s_max_files = 65536;

// Appends the regular files below dir to list, named relative to root, and calls itself for
// subfolders. On failure the list may already hold some entries, so callers drop it.
Result<void> walk_content_folder(fs::path const& root, fs::path const& dir, std::vector<ContentEntry>& list) {
    struct stat status {};
    // lstat does not follow links, so a linked folder is refused below like other unsupported
    // types. Following it could lead the walk out of the package or round in a loop.
    if (::lstat(dir.c_str(), &status) != 0) {
        // A package need not have both assets/ and data/; a missing folder counts as empty.
        if (errno == ENOENT) {
            return {};
        }
        return fail(base::path_error(dir, errno));
    }
    if (!S_ISDIR(status.st_mode)) {
        return fail("{}: unsupported file type in a content mod", dir.string());
    }
    std::error_code error;
    fs::directory_iterator items(dir, error);
    if (error) {
        return fail("{}: {}", dir.string(), error.message());
    }
    for (; items != fs::directory_iterator(); items.increment(error)) {
        if (error) {
            return fail(error.message());
        }
        fs::path const& item = items->path();
        if (::lstat(item.c_str(), &status) != 0) {
            return fail(base::system_error_text(errno));
        }
        if (S_ISREG(status.st_mode)) {
            std::string name;
            // Joins the path parts with "/", the separator archive entries use:
            // pkg/assets/demo/a.png under the root pkg becomes "assets/demo/a.png".
            for (auto const& part : fs::relative(item, root)) {
                std::string text = part.string();
                name += (name.empty() ? "" : "/") + text;
                if (!base::is_valid_utf8(text)) {
                    return fail("{} is not UTF-8", base::quoted_text(fs::relative(item, root).string()));
                }
            }
            list.push_back({std::move(name), static_cast<std::uint64_t>(status.st_size)});
        } else if (S_ISDIR(status.st_mode)) {
            TRY(walk_content_folder(root, item, list));
        } else {
            return fail("{}: unsupported file type in a content mod", item.string());
        }
        // The list is shared by the whole recursion and by both top folders, so this counts the
        // package's files so far. It stops a huge tree early: 65536 files pass, the next one
        // fails.
        if (list.size() > s_max_files) {
            return fail("more than 65536 content files");
        }
    }
    return {};
}

}  // namespace

Result<std::vector<ContentEntry>> collect_folder_content(fs::path const& folder) {
    std::vector<ContentEntry> list;
    TRY(walk_content_folder(folder, folder / "assets", list));
    TRY(walk_content_folder(folder, folder / "data", list));
    return list;
}

Result<std::string> read_content_file(PackageLocation const& location, std::string_view name) {
    if (auto message = manifest::check_asset_path(name)) {
        return fail(std::move(*message));
    }
    std::string shown(name);
    std::string bytes;
    if (location.archive) {
        auto index = location.archive->find(name);
        if (!index) {
            return fail("{}: file not found", shown);
        }
        // Asking for one byte more than the limit tells a file of exactly 16 MiB, which is
        // allowed, from a longer one. The size an archive entry declares plays no part here, so a
        // false one cannot get past the cap.
        auto read = location.archive->read(*index, k_content_file_limit + 1);
        if (!read) {
            return fail("{}: {}", shown, read.error());
        }
        bytes = std::move(*read);
    } else {
        // The name passed check_asset_path: relative, no `..`, so it stays below the folder.
        auto read = base::read_whole_file(location.path / shown, k_content_file_limit + 1);
        if (!read) {
            // The oversize case is recognised by the ending of read_whole_file's error text, so
            // rewording that error would change the message given here.
            if (read.error().ends_with("bytes")) {
                return fail("{} is over 16 MiB", shown);
            }
            return fail("{}: {}", shown, read.error());
        }
        bytes = std::move(*read);
    }
    if (bytes.size() > k_content_file_limit) {
        return fail("{} is over 16 MiB", shown);
    }
    return bytes;
}

Result<PackageContent> check_package_content(fs::path const& path, manifest::CheckedPackage const& package) {
    PackageContent content;
    content.path = path;
    std::vector<ContentEntry> entries;
    std::error_code error;
    PackageLocation location{path, nullptr};
    // A path that does not exist, or cannot be examined, is not a directory either; it goes on to
    // ZipArchive::open, whose error is then returned.
    if (fs::is_directory(path, error)) {
        content.is_folder = true;
        entries = TRY(collect_folder_content(path));
    } else {
        location.archive = TRY(archives::ZipArchive::open(path));
        auto const& archive = location.archive;
        for (std::size_t index = 0; index < archive->size(); ++index) {
            // An entry whose local header tells another story than the central
            // directory would unpack, in a reader that goes by local headers, as a file
            // nobody checked.
            TRY(archive->check_local_header(index));
            std::string const& name = archive->name(index);
            // A folder entry such as "assets/demo/" is checked as "assets/demo", without the slash
            // that only marks it as a folder.
            std::string_view bare = name;
            if (bare.ends_with('/')) {
                bare.remove_suffix(1);
            }
            if (auto reason = manifest::check_entry_name(bare)) {
                return fail("invalid package path: {}: {}; rename it", base::quoted_text(name), *reason);
            }
            // Entries elsewhere, such as tools/readme.txt, had their header and name checked above
            // but do not count as content.
            bool content_path = name.starts_with("assets/") || name.starts_with("data/");
            if (content_path && !name.ends_with('/') && !name.ends_with('\\')) {
                entries.push_back({name, archive->declared_size(index)});
            }
        }
    }
    std::uint64_t total = 0;
    for (auto const& entry : entries) {
        if (auto message = manifest::check_asset_path(entry.name)) {
            return fail(std::move(*message));
        }
        if (entry.size > k_content_file_limit) {
            return fail("{} is over 16 MiB", entry.name);
        }
        // Each size added is at most 16 MiB, so the 64-bit sum cannot realistically wrap before it
        // is compared with 512 MiB.
        total += entry.size;
    }
    if (entries.size() > s_max_files) {
        return fail("more than 65536 content files");
    }
    if (total > (512ull << 20)) {
        return fail("content is over 512 MiB");
    }
    for (auto& entry : entries) {
        content.names.push_back(std::move(entry.name));
    }
    // unique drops only neighbouring duplicates, so the sort must come first. The count and total
    // above still include repeated names.
    std::sort(content.names.begin(), content.names.end());
    content.names.erase(std::unique(content.names.begin(), content.names.end()), content.names.end());
    content.loaded.entries = content.names;
    // The callback refers to the local location, which keeps the archive open, so it may be used
    // only during this call.
    TRY(content::load_content_files(package.manifest, content.loaded,
                           [&location](std::string_view name) { return read_content_file(location, name); }));
    return content;
}

std::optional<std::string> find_namespace_clash(NamedMod const& first, NamedMod const& second) {
    // The order of the first mod's list decides which clash is reported when there are several.
    for (auto const& ns : first.namespaces) {
        if (std::find(second.namespaces.begin(), second.namespaces.end(), ns) != second.namespaces.end()) {
            return "mods " + first.name + " and " + second.name + " both use the namespace " + ns +
                   "; turn one of them off";
        }
    }
    return std::nullopt;
}

}  // namespace varneth::mod_package::files
