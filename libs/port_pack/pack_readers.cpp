/*
 * Turns already parsed pack metadata into `Pack` values: Modrinth indexes, CurseForge manifests,
 * mod lists and the version files other launchers leave in an instance folder. The readers go
 * through `member` and its typed companions, so a missing or mistyped field mostly becomes an
 * empty value, and only a wrong index format or a mod list that isn't an object is refused.
 * Override files are counted from archive names by `override_counts`, or on disk by
 * `count_files_below`.
 */
#include "port_pack/pack_readers.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <nlohmann/json.hpp>

#include "base/text.hpp"

namespace varneth::port_pack {

namespace fs = std::filesystem;

namespace {

using Json = nlohmann::ordered_json;

// Asking a value that isn't an object gives null, as a missing key does, so lookups can be chained
// without checking shapes. The pointer leads into `value` and is good only as long as that lives
// unchanged.
Json const* member(Json const& value, std::string_view key) {
    if (!value.is_object()) {
        return nullptr;
    }
    auto found = value.find(key);
    return found == value.end() ? nullptr : &*found;
}

// A missing key, a value of another type and an empty text all come back as "", and callers can't
// tell them apart.
std::string text_member(Json const& value, std::string_view key) {
    auto const* found = member(value, key);
    return found != nullptr && found->is_string() ? found->get<std::string>() : std::string();
}

std::optional<std::uint64_t> id_member(Json const& value, std::string_view key) {
    auto const* found = member(value, key);
    if (found == nullptr) {
        return std::nullopt;
    }
    if (found->is_number_unsigned()) {
        return found->get<std::uint64_t>();
    }
    // Reached by numbers stored as signed: a negative one such as -3 gives nothing instead of
    // turning into a huge unsigned id. Fractions and quoted numbers give nothing either.
    if (found->is_number_integer() && found->get<std::int64_t>() >= 0) {
        return static_cast<std::uint64_t>(found->get<std::int64_t>());
    }
    return std::nullopt;
}

// "a-b-c" as "a" and "b-c"; without "-" all of it is the first part.
std::pair<std::string, std::string> split_at_dash(std::string_view text) {
    auto dash = text.find('-');
    if (dash == std::string_view::npos) {
        return {std::string(text), std::string()};
    }
    return {std::string(text.substr(0, dash)), std::string(text.substr(dash + 1))};
}

// A decimal number as the version's major part: an optional "+", then digits that fit
// 32 bits.
std::optional<std::uint32_t> major_number(std::string_view text) {
    // `std::from_chars` takes no "+", so one is removed by hand. It also stops at the first
    // character that isn't a digit, which is why the end is compared below: "21w" gives nothing,
    // and so does 4294967296, one past the 32-bit range.
    if (text.starts_with('+')) {
        text.remove_prefix(1);
    }
    std::uint32_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

// The manifest has no file name, so the path is made up from the ids: project 1 and file 2 give
// "mods/curseforge-1-2". A missing id shows as 0 in the path, but the `curseforge` pair is set
// only when both are there, so 0 is never passed on as an id.
PackFile curseforge_entry_file(Json const& entry) {
    auto project = id_member(entry, "projectID");
    auto file = id_member(entry, "fileID");
    PackFile out;
    out.path = fmt::format("mods/curseforge-{}-{}", project.value_or(0), file.value_or(0));
    if (project && file) {
        out.curseforge = std::pair{*project, *file};
    }
    return out;
}

// Nothing here fails: a field that is absent or of the wrong type leaves its part of the
// `PackFile` empty, and download entries that aren't text are skipped while the rest keep their
// order.
PackFile mrpack_entry_file(Json const& entry) {
    PackFile out;
    out.path = text_member(entry, "path");
    if (auto const* hashes = member(entry, "hashes")) {
        if (auto const* sha1 = member(*hashes, "sha1"); sha1 != nullptr && sha1->is_string()) {
            out.sha1 = sha1->get<std::string>();
        }
    }
    if (auto const* env = member(entry, "env")) {
        out.client = text_member(*env, "client");
        out.server = text_member(*env, "server");
    }
    if (auto const* downloads = member(entry, "downloads"); downloads != nullptr && downloads->is_array()) {
        for (auto const& url : *downloads) {
            if (url.is_string()) {
                out.downloads.push_back(url.get<std::string>());
            }
        }
    }
    return out;
}

// Counts files by the first part of their path below a prefix: "overrides/config/a/b.toml" adds 1
// to "config", and a file directly below, "overrides/options.txt", gets a key of its own. Prefixes
// are given without a slash at the end.
std::map<std::string, std::uint64_t> override_counts(std::span<std::string const> names,
                                                     std::span<std::string const> prefixes) {
    std::map<std::string, std::uint64_t> counts;
    for (auto const& name : names) {
        if (name.ends_with('/')) {
            continue;
        }
        for (auto const& prefix : prefixes) {
            std::string_view rest(name);
            // The slash has to follow the prefix directly, or "overrides-old/x" would be counted
            // under "overrides". The size test comes before the index so that a name equal to the
            // prefix isn't read past its end.
            if (rest.starts_with(prefix) && rest.size() > prefix.size() && rest[prefix.size()] == '/') {
                rest.remove_prefix(prefix.size() + 1);
                ++counts[std::string(rest.substr(0, rest.find('/')))];
            }
        }
    }
    return counts;
}

// Another format may move what a pack's files mean, so it is refused rather than read as format 1.
Result<void> check_modrinth_format(Json const& index) {
    auto const* format = member(index, "formatVersion");
    // An index without a version is read as format 1. The number has to be a whole one: 1.0 and
    // "1" in quotes are refused, and `dump` shows them in the message as they were written.
    if (format == nullptr || (format->is_number_unsigned() && format->get<std::uint64_t>() == 1)) {
        return {};
    }
    return fail("modrinth.index.json: formatVersion {}; this launcher reads 1", format->dump());
}

// The format is checked before any field is read, because the fields' meaning depends on it.
// `names` serves the override counts alone.
Result<Pack> pack_from_modrinth_index(Json const& index, std::span<std::string const> names) {
    TRY(check_modrinth_format(index));
    Pack pack;
    pack.name = text_member(index, "name");
    pack.format = "mrpack";
    // A null value that `depends` can refer to when there are no dependencies; lookups in it give
    // "". It has to live as long as that reference.
    Json const empty;
    auto const* dependencies = member(index, "dependencies");
    auto const& depends = dependencies != nullptr ? *dependencies : empty;
    pack.minecraft = text_member(depends, "minecraft");
    constexpr std::array<std::pair<std::string_view, std::string_view>, 4> loaders = {
        {{"neoforge", "neoforge"}, {"forge", "forge"}, {"fabric-loader", "fabric"}, {"quilt-loader", "quilt"}}};
    // The first key of this table that is found wins, whatever the order in the index, so an index
    // naming both Forge and Fabric gives Forge.
    for (auto const& [key, loader] : loaders) {
        auto const* version = member(depends, key);
        if (version != nullptr && version->is_string()) {
            pack.loader = loader;
            pack.loader_version = version->get<std::string>();
            break;
        }
    }
    if (auto const* files = member(index, "files"); files != nullptr && files->is_array()) {
        for (auto const& entry : *files) {
            pack.files.push_back(mrpack_entry_file(entry));
        }
    }
    // The three folders are counted together: one file in "overrides/config" and one in
    // "client-overrides/config" make 2 under "config".
    std::array<std::string, 3> const folders = {"overrides", "client-overrides", "server-overrides"};
    pack.overrides = override_counts(names, folders);
    return pack;
}

// Shared by the counting below and by the search for the mod list inside the archive, so both look
// in the same folder when a manifest names its own.
std::string manifest_overrides_folder(Json const& manifest) {
    auto const* folder = member(manifest, "overrides");
    return folder != nullptr && folder->is_string() ? folder->get<std::string>() : std::string("overrides");
}

Pack read_curseforge_manifest(Json const& manifest, std::span<std::string const> names) {
    Pack pack;
    pack.name = text_member(manifest, "name");
    pack.format = "curseforge";
    if (auto const* minecraft = member(manifest, "minecraft")) {
        pack.minecraft = text_member(*minecraft, "version");
        if (auto const* loaders = member(*minecraft, "modLoaders"); loaders != nullptr && loaders->is_array()) {
            for (auto const& loader : *loaders) {
                // The first loader not marked `"primary": false` is taken, so one without the mark
                // counts as primary. Its id is split at the first dash: "forge-47.2.0" gives
                // "forge" and "47.2.0".
                auto const* primary = member(loader, "primary");
                if (primary != nullptr && primary->is_boolean() && !primary->get<bool>()) {
                    continue;
                }
                std::tie(pack.loader, pack.loader_version) = split_at_dash(text_member(loader, "id"));
                break;
            }
        }
    }
    if (auto const* files = member(manifest, "files"); files != nullptr && files->is_array()) {
        for (auto const& entry : *files) {
            pack.files.push_back(curseforge_entry_file(entry));
        }
    }
    std::array<std::string, 1> const folder = {manifest_overrides_folder(manifest)};
    pack.overrides = override_counts(names, folder);
    return pack;
}

// The first file that names a Minecraft version decides, and the loader is taken from that same
// file. A minecraftinstance.json without a game version is passed over for the manifest.
std::optional<InstanceVersions> read_instance_versions(fs::path const& folder) {
    if (auto instance = read_json_skipping_bom(folder, "minecraftinstance.json")) {
        InstanceVersions versions;
        versions.minecraft = text_member(*instance, "gameVersion");
        Json const empty;
        auto const* base_loader = member(*instance, "baseModLoader");
        auto [loader, rest] = split_at_dash(text_member(base_loader != nullptr ? *base_loader : empty, "name"));
        auto const& game = versions.minecraft;
        // Some loader names end with the game version, which is cut off with its dash. For
        // "fabric-0.16.9-1.21.1" `rest` is "0.16.9-1.21.1", 13 characters; less 6 for "1.21.1" and
        // 1 for the dash, 6 remain: "0.16.9". The size test keeps the index from going below zero.
        if (rest.size() > game.size() && rest.ends_with(game) && rest[rest.size() - game.size() - 1] == '-') {
            rest.resize(rest.size() - game.size() - 1);
        }
        if (!game.empty()) {
            versions.loader = std::move(loader);
            versions.loader_version = std::move(rest);
            return versions;
        }
    }
    if (auto manifest = read_json_skipping_bom(folder, "manifest.json")) {
        // Only the versions are wanted here, so no names are passed and the override counts stay
        // empty.
        auto pack = read_curseforge_manifest(*manifest, {});
        if (!pack.minecraft.empty()) {
            return InstanceVersions{pack.minecraft, pack.loader, pack.loader_version};
        }
    }
    return std::nullopt;
}

std::string minecraft_of_neoforge(std::string_view version) {
    auto first = version.find('.');
    if (first == std::string_view::npos) {
        return {};
    }
    auto major = version.substr(0, first);
    auto rest = version.substr(first + 1);
    auto second = rest.find('.');
    auto minor = rest.substr(0, second);
    auto number = major_number(major);
    if (number && *number >= 26) {
        if (second == std::string_view::npos) {
            return fmt::format("{}.{}", major, minor);
        }
        auto after = rest.substr(second + 1);
        auto third = after.substr(0, after.find('.'));
        return third != "0" ? fmt::format("{}.{}.{}", major, minor, third) : fmt::format("{}.{}", major, minor);
    }
    return minor == "0" ? fmt::format("1.{}", major) : fmt::format("1.{}.{}", major, minor);
}

Result<Pack> read_modlist(Json const& list) {
    if (!list.is_object()) {
        return fail("modlist.json: not an object");
    }
    Pack pack;
    pack.name = "modlist";
    pack.format = "modlist";
    for (auto const& [key, mod] : list.items()) {
        auto const* jar_member = member(mod, "jarName");
        auto jar = jar_member != nullptr && jar_member->is_string() ? jar_member->get<std::string>() : key;
        // This entry describes the loader and not a mod, so it sets the versions and adds no file.
        // "neoforge-21.1.5" gives NeoForge 21.1.5 and from that Minecraft 1.21.1; for other
        // loaders the Minecraft version stays empty. Without a dash the text is taken as the
        // version, where `split_at_dash` would take it as the name.
        if (jar.ends_with("(modloader)")) {
            auto version = text_member(mod, "version");
            auto dash = version.find('-');
            pack.loader = dash == std::string::npos ? std::string() : version.substr(0, dash);
            pack.loader_version = dash == std::string::npos ? version : version.substr(dash + 1);
            pack.minecraft = pack.loader == "neoforge" ? minecraft_of_neoforge(pack.loader_version) : std::string();
            continue;
        }
        PackFile file;
        file.path = fmt::format("{}/{}", jar.ends_with(".zip") ? "datapacks" : "mods", jar);
        // The entry passed in, not captured: clang 14 cannot capture a structured binding.
        auto optional_text = [&entry = mod](std::string_view name) -> std::optional<std::string> {
            // An empty text is treated as absent, so a set optional in the `PackFile` holds
            // something.
            auto text = text_member(entry, name);
            return text.empty() ? std::nullopt : std::optional(std::move(text));
        };
        file.sha1 = optional_text("modrinthHash");
        file.mod_id = optional_text("modId");
        file.name = optional_text("name");
        file.version = optional_text("version");
        pack.files.push_back(std::move(file));
    }
    // Stable, so entries with the same path keep the order they had in the list.
    std::ranges::stable_sort(pack.files, {}, &PackFile::path);
    return pack;
}

// A folder that is missing or can't be opened counts as 0, so callers can ask for each config
// folder without checking that it exists.
std::uint64_t count_files_below(fs::path const& folder) {
    std::uint64_t count = 0;
    std::error_code error;
    for (fs::directory_iterator listing(folder, error), end; !error && listing != end; listing.increment(error)) {
        std::error_code unreadable;
        // The entry itself is examined, not what a link points at, so the recursion enters real
        // folders only and a link back to a parent can't make it endless. A link to a folder adds
        // nothing, while a link to a file, or to nothing, counts as one file.
        auto type = listing->symlink_status(unreadable).type();
        if (unreadable) {
            continue;
        }
        if (type == fs::file_type::directory) {
            count += count_files_below(listing->path());
        } else if (type != fs::file_type::symlink || !fs::is_directory(listing->path(), unreadable)) {
            ++count;
        }
    }
    return count;
}

}  // namespace varneth::port_pack
