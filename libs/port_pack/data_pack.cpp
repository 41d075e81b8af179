/*
 * Loads a whole data pack into one map and re-roots it at its marker file. read_data_pack sends a
 * directory to the folder walk and any other path to the archive reader; both return
 * slash-separated names relative to the top, so the search for pack.mcmeta that follows is the
 * same for either. A file or entry that can't be read fails the whole call, so no partial pack is
 * returned. The size caps and the name check apply to archives alone.
 */
#include "port_pack/data_pack.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "base/files.hpp"
#include "base/text.hpp"
#include "port_pack/archive_entries.hpp"
#include "archives/zip_intake.hpp"

namespace varneth::port_pack {

namespace fs = std::filesystem;

namespace {

// Shared by all entries of one archive, which makes room for 16 entries at the 64 MiB cap.
constexpr std::uint64_t k_data_pack_budget = 1ull << 30;

using Files = std::map<std::string, std::string>;

std::string text_of(fs::path const& path) {
    return base::utf8_lossy(path.native());
}

std::string slashes(std::string text) {
    std::ranges::replace(text, '\\', '/');
    return text;
}

Result<Files> read_folder(fs::path const& root) {
    Files files;
    // A link back to a folder being walked would make the walk endless: each folder is
    // listed once, by its device and inode.
    std::set<std::pair<dev_t, ino_t>> seen;
    std::vector<fs::path> stack = {root};
    while (!stack.empty()) {
        auto folder = std::move(stack.back());
        stack.pop_back();
        struct stat status {};
        // stat follows links, so a link to a folder reports the folder's own device and inode,
        // which is what lets seen recognise it.
        if (::stat(folder.c_str(), &status) != 0) {
            return fail("{}: {}", text_of(root), base::system_error_text(errno));
        }
        if (!seen.emplace(status.st_dev, status.st_ino).second) {
            continue;
        }
        std::error_code error;
        fs::directory_iterator listing(folder, error);
        for (; !error && listing != fs::directory_iterator(); listing.increment(error)) {
            std::error_code kind_error;
            // A failed type check counts as not a folder, and the read below then decides; error
            // stays reserved for the listing itself.
            if (listing->is_directory(kind_error)) {
                stack.push_back(listing->path());
                continue;
            }
            auto bytes = base::read_whole_file(listing->path(), UINT64_MAX);
            if (!bytes) {
                return fail("{}: {}", text_of(root), bytes.error());
            }
            files[slashes(text_of(listing->path().lexically_relative(root)))] = std::move(*bytes);
        }
        if (error) {
            return fail("{}: {}", text_of(root), error.message());
        }
    }
    return files;
}

// Whether an entry's name stays inside the pack wherever it is unpacked: no NUL, no
// root, no drive ("C:") in front, no ".." part and no "." first. Empty and "." parts
// after the first are harmless and kept as written.
bool stays_inside(std::string_view name) {
    if (name.empty() || name.starts_with('/') || name.find('\0') != std::string_view::npos) {
        return false;
    }
    bool first = true;
    while (true) {
        auto slash = name.find('/');
        auto part = name.substr(0, slash);
        bool drive = part.size() == 2 && part[1] == ':' &&
                     ((part[0] >= 'A' && part[0] <= 'Z') || (part[0] >= 'a' && part[0] <= 'z'));
        if (part == ".." || (first && (part == "." || drive))) {
            return false;
        }
        first = false;
        if (slash == std::string_view::npos) {
            return true;
        }
        // A trailing or doubled slash leaves an empty part, which passes; "a/../b" is refused in
        // the second round, when part is "..".
        name.remove_prefix(slash + 1);
    }
}

Result<Files> read_archive(fs::path const& path) {
    // A file that cannot be opened at all is told by the system's reason alone, before
    // the archive reader words it as a failure of its own.
    if (base::UniqueFd probe(::open(path.c_str(), O_RDONLY | O_CLOEXEC)); !probe) {
        return fail("{}: {}", text_of(path), base::system_error_text(errno));
    }
    auto opened = archives::open_zip_checked(path);
    if (!opened) {
        return fail("{}: {}", text_of(path), opened.error());
    }
    auto const& archive = **opened;
    std::uint64_t budget = k_data_pack_budget;
    Files files;
    for (std::size_t index = 0; index < archive.size(); ++index) {
        auto const& raw = archive.name(index);
        if (raw.ends_with('/') || raw.ends_with('\\')) {
            continue;
        }
        // Backslashes turn into slashes before the check, so "c:\x" is split and caught as a
        // drive. Two entries that differ only in the kind of slash share a key, and the later one
        // wins.
        auto name = slashes(raw);
        if (!stays_inside(name)) {
            return fail("{}: entry {} leaves the pack", text_of(path), base::quoted_text(name));
        }
        auto bytes = read_entry_capped(archive, index, k_data_pack_entry_cap, budget);
        if (!bytes) {
            return fail(archives::entry_error_text(path, name, bytes.error().text));
        }
        files[name] = std::move(*bytes);
    }
    return files;
}

}  // namespace

Result<Files> read_data_pack(fs::path const& path) {
    std::error_code error;
    // A missing path is no directory either, so it goes to read_archive, which reports the
    // system's reason.
    auto files = fs::is_directory(path, error) ? TRY(read_folder(path)) : TRY(read_archive(path));
    if (files.contains("pack.mcmeta")) {
        return files;
    }
    // The map is sorted, so with A/pack.mcmeta and B/pack.mcmeta the A folder is taken whatever
    // the order in the archive.
    for (auto const& [key, bytes] : files) {
        if (!key.ends_with("/pack.mcmeta")) {
            continue;
        }
        auto folder = key.substr(0, key.size() - std::string_view("/pack.mcmeta").size());
        if (folder.find('/') != std::string::npos) {
            continue;
        }
        auto prefix = folder + "/";
        Files rooted;
        // Files outside the folder are dropped. Contents are moved out of files while the outer
        // loop still walks it, which holds only because the function returns right after.
        for (auto& [name, content] : files) {
            if (name.starts_with(prefix)) {
                rooted[name.substr(prefix.size())] = std::move(content);
            }
        }
        return rooted;
    }
    return fail("{}: no pack.mcmeta", text_of(path));
}

}  // namespace varneth::port_pack
