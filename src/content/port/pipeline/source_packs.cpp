/*
 * Gathers the resource packs that travel inside a pack and stages them into the port folder.
 * `read_pack_into_port` opens the source, reads the pack and calls `collect_resource_packs`, which
 * fills one map of file name to bytes from either a game folder or an archive's override prefixes,
 * checks all names together, then splits the map by pack and stages each. The file list is worked
 * last, so that it adds outcomes just for what wasn't carried. Byte and file limits hold for the
 * whole collection, not for a single pack.
 */
#include "content/port/pipeline/source_packs.hpp"

#include <sys/stat.h>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>

#include "base/files.hpp"
#include "port_pack/archive_entries.hpp"
#include "port_pack/pack_intake.hpp"
#include "port_pack/port_paths.hpp"
#include "content/port/pipeline/carry_inputs.hpp"
#include "content/port/pipeline/resource_packs.hpp"
#include "content/port/pipeline/staging.hpp"

namespace varneth::port::pipeline {

namespace {

namespace fs = std::filesystem;
using port_pack::Outcome;
using port_pack::Pack;
using port_pack::PackSource;
using port_pack::State;
using port_pack::check_relative_path;
using port_pack::find_game_folder;
using port_pack::find_prism_root;
using port_pack::first_path_segment;
using port_pack::is_entry_size_refusal;
using port_pack::open_pack_source;
using port_pack::read_archive_json;
using port_pack::read_entry_capped;
using port_pack::read_pack;
using port_pack::save_pack;
using port_pack::write_resource_pack_table;
using downloads::Progress;

constexpr std::uint64_t k_pack_bytes = 512ull << 20;
constexpr std::size_t k_pack_entries = 65536;

// One wording for shader packs however they are found: in a game folder, in an archive or in the
// file list.
constexpr std::string_view k_shaders_pending = "shader-pack conversion is pending";

// The prefixes come in rising priority, because `collect_archive` lets a later one overwrite an
// earlier one; swapping the two Modrinth prefixes would let the common copy win over the client's.
Result<std::vector<std::string>> override_prefixes(archives::ZipArchive const& archive, Pack const& pack) {
    if (pack.format == "mrpack") {
        return std::vector<std::string>{"overrides/", "client-overrides/"};
    }
    if (pack.format == "curseforge") {
        nlohmann::ordered_json manifest;
        TRY(read_archive_json(archive, "manifest.json", manifest));
        std::string folder = "overrides";
        // A manifest that names no overrides folder, or names it as something other than a string,
        // falls back to "overrides". A name taken from the manifest goes through the path check
        // before it is used as a prefix.
        if (manifest.is_object() && manifest.contains("overrides") && manifest["overrides"].is_string()) {
            folder = manifest["overrides"].get<std::string>();
        }
        TRY(check_relative_path(folder));
        return std::vector<std::string>{folder + "/"};
    }
    auto prism = TRY(find_prism_root(archive.names()));
    if (!prism) return fail("missing Prism instance");
    // Used as it comes, with no slash added, so any slash it needs before "resourcepacks/" has to
    // be part of it.
    return std::vector<std::string>{prism->game};
}

// One archive entry into the entries under `key`, checked as a file of a folder is: a
// safe name, given once, within the file count, and its bytes within what is left of
// the collection's 512 MiB, which `bytes` counts. The name is judged before anything is
// unpacked.
Result<void> add_archive_entry(ResourcePackEntries& entries, std::string key, archives::ZipArchive const& archive,
                               std::size_t index, std::uint64_t& bytes) {
    TRY(check_relative_path(key));
    if (entries.contains(key)) return fail("duplicate resource-pack entry: {}", key);
    if (entries.size() >= k_pack_entries) return fail("more than 65536 resource-pack files");
    // The `min` keeps the unsigned subtraction from wrapping. The reader takes what it unpacks off
    // `budget`, and the new total is worked out from the rest: with 100 bytes used and an entry of
    // 20, the budget falls to 512 MiB - 120 and `bytes` becomes 120.
    auto budget = k_pack_bytes - std::min(bytes, k_pack_bytes);
    auto read = read_entry_capped(archive, index, k_pack_bytes, budget);
    if (!read) {
        // An entry that unpacks past its declared size meets the same limit as one
        // that declares too much.
        if (is_entry_size_refusal(read.error())) return fail("resource packs exceed 512 MiB");
        return fail("{}", read.error().text);
    }
    bytes = k_pack_bytes - budget;
    entries.emplace(std::move(key), std::move(*read));
    return {};
}

// Fewer distinct names than entries: two entries would stand for one file.
Result<void> refuse_duplicate_zip_entries(archives::ZipArchive const& archive) {
    // Compares the names as stored. Two spellings that differ in their slashes pass here and are
    // caught by `add_archive_entry` once they share a key.
    auto const& names = archive.names();
    if (std::set<std::string>(names.begin(), names.end()).size() != names.size()) {
        return fail("duplicate ZIP archive entries refused");
    }
    return {};
}

Result<void> collect_archive(PackSource const& source, Pack const& pack, ResourcePackEntries& collected,
                             std::map<std::string, Outcome>& outcomes) {
    TRY(metadata_not_link(source.input));
    auto const& archive = source.archive;
    TRY(refuse_duplicate_zip_entries(*archive));
    // Counted across all prefixes, so a file that a later prefix replaces still uses up its share
    // of the limit.
    std::uint64_t bytes = 0;
    for (auto const& prefix : TRY(override_prefixes(*archive, pack))) {
        // Each prefix collects into its own map, so a name given twice under one prefix is a
        // duplicate, while the same name under the next prefix is an override.
        ResourcePackEntries found;
        for (std::size_t index = 0; index < archive->size(); ++index) {
            auto name = archive->name(index);
            // Taken before the slashes are made uniform, since an archive may close a folder name
            // with either kind.
            bool folder = name.ends_with('/') || name.ends_with('\\');
            if (!folder && name.starts_with(prefix + "shaderpacks/")) {
                mark_pack_unsupported(outcomes, "shaderpacks/", std::string(k_shaders_pending));
            }
            std::ranges::replace(name, '\\', '/');
            auto packs = prefix + "resourcepacks/";
            if (!name.starts_with(packs)) continue;
            auto trimmed = name;
            while (trimmed.ends_with('/')) trimmed.pop_back();
            // Folder entries are judged as well, by their name without the closing slashes, before
            // they are skipped further down.
            TRY(check_relative_path(trimmed));
            // A type of zero means the archive recorded none and is taken as an ordinary entry. A
            // link, or another special type, is refused before its bytes are unpacked.
            auto type = archive->unix_mode(index) & S_IFMT;
            if (type != 0 && type != S_IFREG && type != S_IFDIR) {
                return fail("{}: resource-pack symlink refused", name);
            }
            if (folder || name.size() == packs.size()) continue;
            // The declared size is held against what is left before unpacking begins.
            // `add_archive_entry` then limits the real bytes, so a declared size that is too small
            // gains nothing.
            if (archive->declared_size(index) > k_pack_bytes - std::min(bytes, k_pack_bytes)) {
                return fail("resource packs exceed 512 MiB");
            }
            // The key is relative to the packs folder: overrides/resourcepacks/A.zip is collected
            // as A.zip.
            TRY(add_archive_entry(found, name.substr(packs.size()), *archive, index, bytes));
        }
        // Assignment, not `emplace`, is what makes the later prefix win.
        for (auto& [key, content] : found) collected[key] = std::move(content);
    }
    return {};
}

Result<void> collect_folder(fs::path const& source, ResourcePackEntries& collected,
                            std::map<std::string, Outcome>& outcomes) {
    TRY(metadata_not_link(source));
    auto game = TRY(find_game_folder(source));
    TRY(metadata_not_link(game));
    struct stat status {};
    // A game folder without `resourcepacks` is fine and adds nothing. `lstat` sees a link as
    // present, so it goes on to the collector, which refuses it instead of passing it over.
    if (::lstat((game / "resourcepacks").c_str(), &status) == 0) {
        collected.merge(TRY(collect_resource_pack_folder(game / "resourcepacks")));
    }
    std::error_code error;
    // A folder that is missing or can't be opened counts as holding no shader packs. One entry of
    // any kind is enough to mark them unsupported.
    fs::directory_iterator shaders(game / "shaderpacks", error);
    if (!error && shaders != fs::directory_iterator()) {
        mark_pack_unsupported(outcomes, "shaderpacks/", std::string(k_shaders_pending));
    }
    return {};
}

}  // namespace

// Outcomes start from the port's table, so results of earlier runs stay unless something below
// replaces them.
Result<std::map<std::string, Outcome>> collect_resource_packs(PackSource const& source, fs::path const& port,
                                                              Pack const& pack) {
    auto outcomes = load_resource_pack_outcomes(port);
    ResourcePackEntries collected;
    // A source that is neither a folder nor an archive of these formats carries nothing to
    // collect, and just the file list is worked.
    if (!source.archive && fs::is_directory(source.input)) {
        TRY(collect_folder(source.input, collected, outcomes));
    } else if (source.archive && (pack.format == "mrpack" || pack.format == "curseforge" || pack.format == "prism")) {
        TRY(collect_archive(source, pack, collected, outcomes));
    }
    // All packs are checked together before the first is staged, so a name clash between two packs
    // refuses both and leaves the port folder as it was.
    TRY(check_resource_pack_names(collected));
    std::map<std::string, ResourcePackEntries> packs;
    for (auto& [name, bytes] : collected) {
        // The pack is the part before the first slash: Folder/assets/x.png belongs to Folder. A
        // zip has no slash, so `find` gives `npos` and the whole name A.zip is taken.
        packs[name.substr(0, name.find('/'))].emplace(name, std::move(bytes));
    }
    for (auto const& [name, entries] : packs) {
        // A conflict is an outcome and the loop goes on; an error ends the call, and packs staged
        // before it stay.
        outcomes["resourcepacks/" + name] = TRY(stage_one_resource_pack(port / "resourcepacks", name, entries));
    }
    for (auto const& file : pack.files) {
        auto folder = first_path_segment(file);
        if (folder == "resourcepacks") {
            if (file.client == "unsupported") {
                mark_pack_unsupported(outcomes, file.path, "not supported on the client");
            } else if (!outcomes.contains(file.path)) {
                outcomes[file.path] = {State::Missing, "not obtained yet; run port"};
            }
        } else if (folder == "shaderpacks") {
            mark_pack_unsupported(outcomes, file.path, std::string(k_shaders_pending));
        }
    }
    return outcomes;
}

Result<Pack> read_pack_into_port(fs::path const& path, fs::path const& port, Progress const& progress) {
    auto source = TRY(open_pack_source(path));
    auto pack = TRY(read_pack(source, port));
    TRY(base::create_folders(port));
    auto staged = collect_resource_packs(source, port, pack);
    // The table is written only after staging succeeded. A staging error is carried into
    // `written`, so both kinds of failure meet in one report and neither keeps `pack.json` from
    // being saved.
    auto written = staged ? write_resource_pack_table(port / "resourcepacks.json", {*staged})
                          : Result<void>(tl::unexpected(staged.error()));
    if (!written) {
        progress(fmt::format("resource packs not staged: {}", written.error()));
    }
    TRY(save_pack(port / "pack.json", pack));
    std::map<std::string, std::uint64_t> counts;
    for (auto const& file : pack.files) ++counts[std::string(first_path_segment(file))];
    // Keys are dumped as JSON strings so that quotes in a folder name are escaped; a count of one
    // gives {"resourcepacks": 1}, and an empty map gives {}.
    auto map_text = [](std::map<std::string, std::uint64_t> const& map) {
        std::string text;
        for (auto const& [key, count] : map) {
            text += fmt::format("{}{}: {}", text.empty() ? "" : ", ", nlohmann::ordered_json(key).dump(), count);
        }
        return "{" + text + "}";
    };
    // A pack of no loader (plain Minecraft) names none, and a loader without a version
    // names only itself: no dangling comma or blank in the line.
    std::string loader;
    if (!pack.loader.empty()) loader = ", " + pack.loader;
    if (!pack.loader.empty() && !pack.loader_version.empty()) loader += " " + pack.loader_version;
    progress(fmt::format("{} ({}): Minecraft {}{}; files {}; overrides {}", pack.name, pack.format, pack.minecraft,
                         loader, map_text(counts), map_text(pack.overrides)));
    return pack;
}

}  // namespace varneth::port::pipeline
