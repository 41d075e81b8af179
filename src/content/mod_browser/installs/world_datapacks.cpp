/*
 * Fetches a data pack, sorts the data it holds into kinds that run and kinds that aren't read, and
 * copies it into a world only when something runs. `fetch_datapack` drives the rest: it downloads
 * into a temporary folder, has `read_datapack_contents` count the kinds, then compares the
 * download with a file of the same name in the world. `varneth_reads` alone decides which list a
 * kind lands in, and both the refusal and the summary line are worded from those two lists.
 */
#include "content/mod_browser/installs/world_datapacks.hpp"

#include <fmt/core.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <set>

#include <tuple>
#include "archives/zip_intake.hpp"
#include "content/mod_browser/installs/installs.hpp"
#include "base/digest.hpp"
#include "base/files.hpp"
#include "base/text.hpp"
#include "content/mod_browser/downloads/downloads.hpp"
#include "game/instances/removal.hpp"
#include "game/worlds/worlds.hpp"
#include "services/i18n/i18n.hpp"

namespace varneth::mod_browser::installs {

namespace {

namespace fs = std::filesystem;

// The data Varneth reads, as its data-pack notice lists it; everything else is kept
// in the world for the game but changes nothing yet.
bool varneth_reads(std::string_view kind) {
    static std::set<std::string_view> const k_read = {
        "function",  "functions",   "predicate",  "item_modifier", "recipe",       "recipes",
        "loot_table", "loot_tables", "advancement", "advancements", "villager_trade", "damage_type",
    };
    if (k_read.contains(kind)) return true;
    // Kinds arrive with their sub-kind joined on, so every "tags/..." passes by its prefix, while
    // a worldgen kind needs its exact entry below: "worldgen/noise" counts as not read.
    if (kind.starts_with("tags/")) return true;
    static std::set<std::string_view> const k_worldgen = {
        "worldgen/biome", "worldgen/configured_feature", "worldgen/placed_feature", "worldgen/structure",
        "worldgen/structure_set", "worldgen/template_pool", "worldgen/processor_list", "worldgen/configured_carver",
    };
    return k_worldgen.contains(kind) || kind == "dimension" || kind == "dimension_type";
}

std::string counts_text(KindCounts const& counts) {
    std::string text;
    // Two recipes and three tags come out as "recipe (2), tags/item (3)", in the order the list
    // already has.
    for (auto const& [kind, count] : counts) {
        text += fmt::format("{}{} ({})", text.empty() ? "" : ", ", kind, count);
    }
    return text;
}

// A folder of its own under the system's temporary folder, gone with everything in it
// when the install ends.
struct TemporaryFolder {
    fs::path path;
    ~TemporaryFolder() {
        // A folder that can't be removed is left behind quietly, since a destructor must not
        // throw. An empty path means none was chosen yet.
        std::error_code ignored;
        if (!path.empty()) fs::remove_all(path, ignored);
    }
};

}  // namespace

Result<DatapackContents> read_datapack_contents(fs::path const& file) {
    auto archive = archives::open_zip_checked(file);
    if (!archive) {
        return fail("{}: {}", file.filename().string(), archive.error());
    }
    // The map keeps the kinds in name order, and both result lists take that order from it.
    std::map<std::string, std::uint64_t> counts;
    for (auto const& name : (*archive)->names()) {
        if (!name.starts_with("data/") || name.ends_with("/")) continue;
        // "data/foo/recipe/a.json" becomes "foo/recipe/a.json", then "recipe/a.json", and counts
        // as "recipe". A file lying straight in "data/" or in its namespace folder has no kind and
        // is skipped.
        auto rest = std::string_view(name).substr(5);
        auto namespace_end = rest.find('/');
        if (namespace_end == std::string_view::npos) continue;
        rest.remove_prefix(namespace_end + 1);
        auto kind_end = rest.find('/');
        if (kind_end == std::string_view::npos) continue;
        auto kind = std::string(rest.substr(0, kind_end));
        // These two folders only group others, so one more level is taken: "tags/item/swords.json"
        // counts as "tags/item", while a file lying straight in "tags/" isn't counted.
        if (kind == "tags" || kind == "worldgen") {
            auto sub = rest.substr(kind_end + 1);
            auto sub_end = sub.find('/');
            if (sub_end == std::string_view::npos) continue;
            kind += "/" + std::string(sub.substr(0, sub_end));
        }
        ++counts[kind];
    }
    DatapackContents contents;
    for (auto const& [kind, count] : counts) {
        (varneth_reads(kind) ? contents.runs : contents.not_read).emplace_back(kind, count);
    }
    return contents;
}

std::string pack_runs_line(DatapackContents const& contents) {
    std::string line = contents.runs.empty()
                           ? std::string(i18n::tr("Nothing in it runs in Varneth yet."))
                           : i18n::tr_with("Runs its {list}.", {{"list", counts_text(contents.runs)}});
    // Both sentences can stand together: a pack may have some kinds that run and others that
    // don't.
    if (!contents.not_read.empty()) {
        line += " " + i18n::tr_with("Not read yet: {list}.", {{"list", counts_text(contents.not_read)}});
    }
    return line;
}

namespace {

// The kinds of data a pack holds that Varneth doesn't read, for the sentence that says
// why adding it would change nothing.
std::string datapack_kinds_text(DatapackContents const& contents) {
    std::string kinds;
    for (auto const& [kind, count] : contents.not_read) kinds += (kinds.empty() ? "" : ", ") + kind;
    // A pack with no counted data at all still needs a word for the caller's sentence, which then
    // ends in "its files".
    return kinds.empty() ? "files" : kinds;
}

}  // namespace

Result<WorldDatapack> fetch_datapack(ContentSource const& source, SourceProject const& project, bool wide,
                                                  fs::path const& world, Progress const& progress) {
    // A project of another kind still passes when it carries the "datapack" tag. The version is
    // then picked as a data pack's, not by the project's own kind.
    bool tagged = std::find(project.tags.begin(), project.tags.end(), "datapack") != project.tags.end();
    if (project.kind != ProjectKind::DataPack && !tagged) {
        return fail("{} isn't a data pack.", project.title);
    }
    // The id names a folder that is removed whole afterwards: only a plain name may.
    if (!downloads::safe_file_name(project.id)) {
        return fail("{} isn't a plain file name.", base::quoted_text(project.id));
    }
    TemporaryFolder temporary;
    // Set before the download starts, so each return from here on, failed or not, removes the
    // folder.
    temporary.path = fs::temp_directory_path() / fmt::format("varneth-launcher-datapack-{}-{}", ::getpid(), project.id);
    fs::path downloaded;
    std::string version_number;
    if (project.source == sources::SourceNumber::Varneth) {
        // The registry's file is held to what the index lists before a world sees it.
        std::tie(downloaded, version_number) = TRY(fetch_index_datapack(project, temporary.path, progress));
    } else {
        auto picked = sources::pick_version(ProjectKind::DataPack, TRY(source.versions(project)), wide);
        if (!picked || picked->files.empty()) {
            return fail("{} has no data pack for {}{}.", project.title, "26.3", wide ? " or any other version" : "");
        }
        // The file marked primary is preferred, else the first. `front()` relies on the check
        // above having turned away a version without files.
        auto primary = std::find_if(picked->files.begin(), picked->files.end(),
                                    [](sources::SourceFile const& file) { return file.primary; });
        auto const& file = primary != picked->files.end() ? *primary : picked->files.front();
        auto label = fmt::format("{} {}", project.title, picked->version_number);
        downloaded = TRY(source.download(file, temporary.path, [&](float fraction) {
            if (progress) progress(label, fraction, {});
        }));
        version_number = picked->version_number;
    }
    // Read from the temporary copy, so a pack that can't be opened or would change nothing is
    // refused before the world is touched.
    auto contents = TRY(read_datapack_contents(downloaded));
    if (contents.runs.empty()) {
        return fail("{}", i18n::tr_with("{title} would change nothing in Varneth yet: Varneth doesn't read its {files}.",
                                        {{"title", project.title}, {"files", datapack_kinds_text(contents)}}));
    }
    // Held against a delete of the instance, which the copy never brings back.
    auto hold = TRY(instances::hold_instance_home(world.parent_path().parent_path()));
    // The same file installed again stays one copy: two of one pack, both on, would each
    // load, and an export would carry both.
    auto name = downloaded.filename().string();
    // The hold lasts until the function returns, so the comparison and the copy both happen under
    // it.
    auto standing = world / "datapacks" / name;
    std::error_code error;
    // `symlink_status` doesn't follow links, so even a dangling link under this name counts as
    // standing there.
    if (fs::exists(fs::symlink_status(standing, error))) {
        auto digest = [](fs::path const& path) { return base::file_digest_hex(base::DigestKind::Sha256, path); };
        bool plain = fs::is_regular_file(fs::symlink_status(standing, error));
        // Only a regular file is hashed. The empty string for a link or a folder is never
        // compared, because `!plain` settles the test below first.
        auto there = plain ? digest(standing) : Result<std::string>(std::string());
        // A standing file that can't be hashed is treated as a different one, while a failure to
        // hash the download returns its own error.
        if (!plain || !there || *there != TRY(digest(downloaded))) {
            return fail("The world's data packs already hold another {}: take it out first to install {} {}.", name,
                        project.title, version_number);
        }
        return WorldDatapack{name, version_number, std::move(contents), false};
    }
    auto added = TRY(worlds::add_datapack(world, downloaded));
    return WorldDatapack{added.file, version_number, std::move(contents)};
}

}  // namespace varneth::mod_browser::installs
