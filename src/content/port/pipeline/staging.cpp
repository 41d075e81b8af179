/*
 * Copies resource packs into a destination folder without touching a pack that is there, and makes
 * folders below a root without passing through links. A pack travels as a map from its path,
 * relative to the `resourcepacks` folder, to its bytes: the collectors fill the map within shared
 * limits, `check_resource_pack_names` looks for names that would fall together where case is
 * ignored, and `stage_one_resource_pack` compares the map with what exists or writes it out.
 * Collection ends before writing begins, so a source that can't be read in full leaves nothing of
 * that pack. Conflicts are outcomes; errors are kept for refusals and failed system calls.
 */
#include "content/port/pipeline/staging.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/core.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <set>

#include "base/files.hpp"
#include "base/text.hpp"
#include "base/tree_removal.hpp"
#include "base/unicode.hpp"
#include "port_pack/port_paths.hpp"

namespace varneth::port::pipeline {

namespace {

namespace fs = std::filesystem;
using port_pack::Outcome;
using port_pack::State;
using port_pack::check_relative_path;

constexpr std::size_t k_entry_limit = 65536;
constexpr std::uint64_t k_byte_limit = 512ull << 20;

// The key for all name comparisons here. It folds letters beyond ASCII too, so an accented capital
// and its small form count as one name.
std::string lowered(std::string const& text) {
    return base::unicode::lower(text, base::unicode::LowerRules::UserLocale);
}

// Reports a link as a link, not as its target. When the result is empty, `errno` still holds the
// reason, and callers read it before making another call.
std::optional<struct stat> look(fs::path const& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) return std::nullopt;
    return status;
}

// Takes its reason from `errno`, so it must directly follow the call that failed.
std::string error_text(fs::path const& path) {
    return fmt::format("{}: {}", path.string(), std::strerror(errno));
}

// Entries gathered under one shared limit; `bytes` is the sum of their contents and grows with
// each file added.
struct Collection {
    ResourcePackEntries entries;
    std::uint64_t bytes = 0;
};

// What is left of the collection's bytes.
std::uint64_t budget(Collection const& collection) {
    return collection.bytes >= k_byte_limit ? 0 : k_byte_limit - collection.bytes;
}

// The whole of an open file when it holds no more than `budget` bytes. At most one byte
// past the budget is read, so a file that grew since it was measured, or lies about its
// size, cannot overrun what the packs of one collection may take together.
Result<std::string> read_file_capped(base::UniqueFd file, fs::path const& path, std::uint64_t budget) {
    std::string bytes;
    char buffer[1 << 16];
    while (bytes.size() <= budget) {
        // With a budget of 10 the first read asks for 11 bytes. If 11 arrive, the loop ends in the
        // refusal; if 10 arrive, one more byte is asked for, and getting none proves the file
        // ended within the budget.
        auto wanted = std::min<std::uint64_t>(sizeof buffer, budget + 1 - bytes.size());
        auto got = ::read(file.get(), buffer, static_cast<std::size_t>(wanted));
        if (got < 0) {
            // A signal broke off the read before any byte came, so it is simply tried again.
            if (errno == EINTR) continue;
            return fail(error_text(path));
        }
        if (got == 0) return bytes;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    return fail("resource packs exceed 512 MiB");
}

// Everything at or below `path` into the collection, `name` its path relative to the
// collection's folder (empty for that folder itself). A file is measured before it is
// read and read no further than the bytes left.
Result<void> collect_tree_entries(Collection& collection, fs::path const& path, std::string const& name) {
    TRY(metadata_not_link(path));
    // The collection's own folder has an empty name and nothing to check; each name below it is
    // checked before it becomes a key.
    if (!name.empty()) TRY(check_relative_path(name));
    // The check above let through regular files and folders alone, so what fails this test is
    // walked as a folder.
    if (fs::is_regular_file(fs::symlink_status(path))) {
        auto left = budget(collection);
        std::error_code error;
        auto size = fs::file_size(path, error);
        if (error) return fail("{}: {}", path.string(), error.message());
        if (size > left) return fail("resource packs exceed 512 MiB");
        // Opened without following a link, so a file swapped for one after it was
        // looked at is refused rather than read through.
        base::UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
        if (!file) return fail(error_text(path));
        if (collection.entries.contains(name)) return fail("duplicate resource-pack entry: {}", name);
        if (collection.entries.size() >= k_entry_limit) return fail("more than 65536 resource-pack files");
        auto bytes = TRY(read_file_capped(std::move(file), path, left));
        // Counts the bytes that were really read, which may differ from the size measured before.
        collection.bytes += bytes.size();
        collection.entries.emplace(name, std::move(bytes));
        return {};
    }
    std::error_code error;
    // Names are gathered and sorted before the walk goes deeper, so which file a refusal names
    // doesn't depend on the order the file system lists them in. It also keeps no directory open
    // during the recursion.
    std::vector<std::string> children;
    for (auto const& entry : fs::directory_iterator(path, error)) {
        auto child = entry.path().filename().string();
        if (!base::is_valid_utf8(child)) return fail("non-UTF-8 resource-pack path");
        children.push_back(std::move(child));
    }
    if (error) return fail("{}: {}", path.string(), error.message());
    std::ranges::sort(children);
    for (auto const& child : children) {
        TRY(collect_tree_entries(collection, path / child, name.empty() ? child : name + "/" + child));
    }
    return {};
}

// A folder holding a regular file `pack.mcmeta`, or a regular file whose extension is
// exactly "zip"; links and what can't be read are none.
bool is_resource_pack(fs::path const& path) {
    auto own = look(path);
    if (!own) return false;
    if (S_ISREG(own->st_mode)) return path.extension() == ".zip";
    if (!S_ISDIR(own->st_mode)) return false;
    auto mcmeta = look(path / "pack.mcmeta");
    return mcmeta && S_ISREG(mcmeta->st_mode);
}

// Cleans up after a staging that failed halfway, for a zip and a folder alike. Its own failure
// isn't passed on, because the caller returns the error that came first.
void remove_pack(fs::path const& place) {
    best_effort(base::remove_tree_at(AT_FDCWD, place.string(), place));
}

}  // namespace

Result<void> metadata_not_link(fs::path const& path) {
    auto status = look(path);
    if (!status) return fail(error_text(path));
    // A link, socket, pipe or device is refused alike: nothing is read through it.
    if (!S_ISREG(status->st_mode) && !S_ISDIR(status->st_mode)) {
        return fail("{}: expected a regular file or directory, not a link", path.string());
    }
    return {};
}

// Works in three steps: the target must lie below the root as written, each missing component is
// then made one at a time with links refused, and the finished target is resolved once more to
// confirm where it landed.
Result<void> create_dirs_inside_root(fs::path const& root, fs::path const& target) {
    // Below the root by whole components, as written: nothing is resolved yet.
    auto below = [](fs::path const& path, fs::path const& base) -> std::optional<std::vector<fs::path>> {
        auto part = path.begin();
        for (auto const& component : base) {
            // A trailing slash yields an empty component, which is skipped. Comparing whole
            // components keeps /a/homework from passing as below /a/home, as a plain text prefix
            // would.
            if (component.empty()) continue;
            if (part == path.end() || *part != component) return std::nullopt;
            ++part;
        }
        std::vector<fs::path> rest;
        for (; part != path.end(); ++part) {
            if (!part->empty()) rest.push_back(*part);
        }
        return rest;
    };
    auto relative = below(target, root);
    if (!relative) return fail("{}: not inside {}", target.string(), root.string());
    TRY(base::create_folders(root));
    std::error_code error;
    // Resolving needs the root to exist, so it is made first. The root may itself be reached
    // through a link; the ban on links covers the components below it.
    auto real_root = fs::canonical(root, error);
    if (error) return fail("{}: {}", root.string(), error.message());
    auto place = real_root;
    for (auto const& part : *relative) {
        // The textual test above can't see through `..`: home/../x begins with home and still
        // leaves it. Such parts are refused before they are joined to the path.
        if (part.has_root_path() || part == "." || part == "..") return fail("{}: not a plain path", target.string());
        place /= part;
        auto status = look(place);
        if (!status) {
            // Only a missing component is made. If it can't be looked at for another reason, going
            // on would build on an unknown place.
            if (errno != ENOENT) return fail(error_text(place));
            if (::mkdir(place.c_str(), 0777) != 0) return fail(error_text(place));
            continue;
        }
        // A link to a folder is refused too: what is made below it would land elsewhere.
        if (!S_ISDIR(status->st_mode)) return fail("{}: not an ordinary directory", place.string());
    }
    auto real_target = fs::canonical(target, error);
    if (error) return fail("{}: {}", target.string(), error.message());
    // Looks again after the walk, because a component could have been exchanged for a link since
    // it was checked.
    if (!below(real_target, real_root)) return fail("{}: leaves {}", target.string(), root.string());
    return {};
}

// A folder without `resourcepacks`, or with a link or a file in its place, has no packs; that is
// an empty list, not an error. Sorting gives the packs a fixed order.
std::vector<fs::path> list_resource_packs(fs::path const& folder) {
    auto resourcepacks = folder / "resourcepacks";
    auto status = look(resourcepacks);
    std::vector<fs::path> packs;
    if (!status || !S_ISDIR(status->st_mode)) return packs;
    std::error_code error;
    for (auto const& entry : fs::directory_iterator(resourcepacks, error)) {
        if (is_resource_pack(entry.path())) packs.push_back(entry.path());
    }
    std::ranges::sort(packs);
    return packs;
}

Result<void> check_resource_pack_names(ResourcePackEntries const& entries) {
    if (entries.size() > k_entry_limit) return fail("more than 65536 resource-pack files");
    // Filled completely before folders are looked at, so a file clashing with a folder is found
    // whichever of the two sorts first.
    std::map<std::string, std::string> files;
    for (auto const& [name, bytes] : entries) {
        if (!files.emplace(lowered(name), name).second) return fail("case-conflicting resource-pack path: {}", name);
    }
    // Lower-cased folder to its first spelling and the name it was met in.
    std::map<std::string, std::pair<std::string, std::string>> folders;
    for (auto const& [name, bytes] : entries) {
        // Visits each folder above the file: a/b/c.png gives a, then a/b. The last part is the
        // file itself and is already in `files`.
        for (auto slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1)) {
            auto ancestor = name.substr(0, slash);
            auto key = lowered(ancestor);
            if (files.contains(key)) return fail("file is also a resource-pack directory: {}", ancestor);
            auto [found, added] = folders.emplace(key, std::pair{ancestor, name});
            // Meeting a folder again in the same spelling is normal, as its files share it; a
            // second spelling is the clash.
            if (!added && found->second.first != ancestor) {
                return fail("case-conflicting resource-pack directories: {} and {}", found->second.second, name);
            }
        }
    }
    return {};
}

// Starts with an empty name, so keys begin with the pack's own name and all packs draw on one
// limit.
Result<ResourcePackEntries> collect_resource_pack_folder(fs::path const& resourcepacks) {
    Collection collection;
    TRY(collect_tree_entries(collection, resourcepacks, ""));
    return std::move(collection.entries);
}

// Keys have the same shape as in a whole-folder collection, which lets a staged pack be compared
// directly with an incoming one. The limits count this pack alone.
Result<ResourcePackEntries> collect_resource_pack(fs::path const& resourcepacks, std::string const& name) {
    Collection collection;
    TRY(collect_tree_entries(collection, resourcepacks / name, name));
    return std::move(collection.entries);
}

// Expects each key to be `name` itself, for a zip, or to begin with `name` and a slash, for a
// folder.
Result<Outcome> stage_one_resource_pack(fs::path const& destination, std::string const& name,
                                        ResourcePackEntries const& entries) {
    if (!destination.has_parent_path()) return fail("no resource-pack folder parent");
    TRY(create_dirs_inside_root(destination.parent_path(), destination));
    std::error_code error;
    auto own = lowered(name);
    for (auto const& entry : fs::directory_iterator(destination, error)) {
        // A name that is not UTF-8 is told with its bad bytes replaced.
        auto existing = base::utf8_lossy(entry.path().filename().string());
        // The exact name is left out here because it is handled below, where equal content is
        // allowed.
        if (existing != name && lowered(existing) == own) {
            return Outcome{State::Conflict, fmt::format("case-conflicting existing pack {} preserved", existing)};
        }
    }
    if (error) return fail("{}: {}", destination.string(), error.message());
    auto place = destination / name;
    if (look(place)) {
        auto present = TRY(collect_resource_pack(destination, name));
        // Compares file names as well as bytes, so an extra or missing file is a difference. Empty
        // folders are no entries and don't count.
        if (present == entries) return Outcome{State::Available, "already staged"};
        return Outcome{State::Conflict, "existing pack preserved; different incoming content"};
    }
    // Still the `errno` of the `look` above; a call placed between the two would spoil it.
    if (errno != ENOENT) return fail(error_text(place));
    // A folder's keys go on past the pack name, so the bare name is a key for a zip alone.
    bool folder_pack = !entries.contains(name);
    // Making the folder here claims the name. If something took it since the look above, `mkdir`
    // fails and that newcomer is left alone.
    if (folder_pack && ::mkdir(place.c_str(), 0777) != 0) return fail(error_text(place));
    for (auto const& [key, bytes] : entries) {
        auto path = destination / key;
        if (!path.has_parent_path()) return fail("no resource-pack parent");
        if (auto made = create_dirs_inside_root(destination.parent_path(), path.parent_path()); !made) {
            remove_pack(place);
            return tl::unexpected(made.error());
        }
        auto file = base::create_new_file(path, 0666);
        if (!file) {
            // A folder was made by this call and is taken away again. For a zip nothing was
            // written yet, so whatever stands at `place` isn't this call's to remove.
            if (folder_pack) remove_pack(place);
            return tl::unexpected(file.error());
        }
        if (auto written = base::write_all(file->get(), bytes); !written) {
            // The file was created just above, so the partial pack belongs to this call whether it
            // is a zip or a folder.
            remove_pack(place);
            return fail("{}: {}", path.string(), written.error());
        }
    }
    return Outcome{State::Available, "staged; enable in Resource Packs (rendering not checked)"};
}

// Handles the packs one after another, each collected, checked and staged before the next is read.
// An error ends the run and keeps what was staged before it.
Result<std::map<std::string, Outcome>> stage_profile_resource_packs(fs::path const& source, fs::path const& target) {
    std::map<std::string, Outcome> outcomes;
    for (auto const& pack : list_resource_packs(source)) {
        auto name = pack.filename().string();
        if (name.empty() || !base::is_valid_utf8(name)) return fail("non-UTF-8 resource-pack name");
        auto entries = TRY(collect_resource_pack(source / "resourcepacks", name));
        TRY(check_resource_pack_names(entries));
        // Names are checked within one pack only, so a clash between two source packs shows up
        // here: A.zip is staged first, and a.zip then becomes a conflict with it.
        outcomes["resourcepacks/" + name] = TRY(stage_one_resource_pack(target / "resourcepacks", name, entries));
    }
    return outcomes;
}

}  // namespace varneth::port::pipeline
