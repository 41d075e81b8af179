/*
 * Brings sounds, panorama, fonts, built-in packs and languages from the launcher's asset store
 * into a prepared client folder. open_asset_copy finds the installation, reads the asset index and
 * returns an AssetCopy; copy_asset_objects then filters the index, stages the chosen objects by
 * their SHA-1 and commits them once all are staged. The AssetCopy also carries the set of
 * destinations already known to be right, which both the copying and asset_already_placed add to.
 * import_asset_group runs these steps for one group under the preparation lock. The checks at the
 * end look only at the client folder and tell which groups it lacks.
 */
#include "prepare/assets.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <unordered_map>

#include <fmt/format.h>

#include "base/digest.hpp"
#include "base/relative_path.hpp"
#include "prepare/libraries.hpp"
#include "prepare/research_lock.hpp"
#include "prepare/staging.hpp"
#include "prepare/path_checks.hpp"

namespace varneth::prepare {

namespace {

// Serves as both the filter and the required list of the panorama group, so a name added here at
// once becomes one the index must have.
constexpr std::array<std::string_view, 7> k_panorama_keys = {
    "minecraft/textures/gui/title/background/panorama_0.png",
    "minecraft/textures/gui/title/background/panorama_1.png",
    "minecraft/textures/gui/title/background/panorama_2.png",
    "minecraft/textures/gui/title/background/panorama_3.png",
    "minecraft/textures/gui/title/background/panorama_4.png",
    "minecraft/textures/gui/title/background/panorama_5.png",
    "minecraft/textures/gui/title/background/panorama_overlay.png",
};

// `name` is the key find_group looks up, and `label` is only for the log. `required` is checked
// against what `filter` let through, so each required name must pass the filter as well.
struct AssetGroup {
    std::string_view name;
    AssetFilter filter;
    std::string_view label;
    std::vector<std::string_view> required;
};

// Built on the first call and kept for the whole run, so the pointers find_group returns stay
// valid.
std::vector<AssetGroup> const& asset_groups() {
    static std::vector<AssetGroup> const groups = {
        {"sounds", is_sound_asset, "Sound", {"minecraft/sounds.json"}},
        {"panorama", is_panorama_asset, "Panorama", {k_panorama_keys.begin(), k_panorama_keys.end()}},
        {"fonts", is_font_asset, "Font", {"minecraft/font/include/unifont.json", "minecraft/font/unifont.zip"}},
        {"packs", is_pack_asset, "Built-in pack",
         {"minecraft/resourcepacks/programmer_art.zip", "minecraft/resourcepacks/high_contrast.zip"}},
        {"languages", is_language_asset, "Language", {"pack.mcmeta"}},
    };
    return groups;
}

AssetGroup const* find_group(std::string_view name) {
    for (auto const& group : asset_groups()) {
        if (group.name == name) {
            return &group;
        }
    }
    return nullptr;
}

// A SHA-1 is 20 bytes, hence 40 hex digits; either case is accepted here.
bool is_hex_digest(std::string_view hash) {
    return hash.size() == 40 && std::all_of(hash.begin(), hash.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
           });
}

// Null input, a value that is no object, an absent key and a member that is no string all give
// null, so callers need a single check.
pyjson::Text const* member_text(pyjson::Value const* value, std::string_view key) {
    if (value == nullptr || value->as_object() == nullptr) {
        return nullptr;
    }
    auto const* member = value->get(key);
    return member == nullptr ? nullptr : member->as_str();
}

// `value` points into the objects passed to select_objects, which must outlive the selection.
struct Selected {
    std::string name;
    pyjson::Value const* value;
};

// The selected pairs in first-seen order; a repeated name takes the later value.
std::vector<Selected> select_objects(pyjson::Object const& objects, AssetFilter filter) {
    std::vector<Selected> selected;
    // Where each name stands in `selected`: an index holds thousands of objects.
    std::unordered_map<std::string_view, std::size_t> places;
    for (auto const& [name, value] : objects) {
        if (!filter(name)) {
            continue;
        }
        // try_emplace keeps the first position of a repeated name, and only the value pointer is
        // replaced: a=1, b=2, a=3 gives a=3, b=2. The map's keys view the names in `objects`,
        // because the strings in `selected` can move as it grows.
        auto [place, added] = places.try_emplace(name, selected.size());
        if (added) {
            selected.push_back({std::string(name), &value});
        } else {
            selected[place->second].value = &value;
        }
    }
    return selected;
}

// Decimal megabytes: 1,500,000 bytes reads "1.5".
std::string megabytes(std::uint64_t bytes) {
    return fmt::format("{:.1f}", static_cast<double>(bytes) / 1'000'000.0);
}

}  // namespace

// The 17 is the length of "minecraft/sounds/"; the numbers in the filters below are likewise the
// lengths of their prefixes.
bool is_sound_asset(std::string_view key) {
    return key == "minecraft/sounds.json" || (key.size() >= 17 && key.starts_with("minecraft/sounds/"));
}

bool is_panorama_asset(std::string_view key) {
    return std::find(k_panorama_keys.begin(), k_panorama_keys.end(), key) != k_panorama_keys.end();
}

bool is_font_asset(std::string_view key) {
    return key.size() >= 15 && key.starts_with("minecraft/font/");
}

bool is_pack_asset(std::string_view key) {
    return key.size() >= 24 && key.starts_with("minecraft/resourcepacks/");
}

// pack.mcmeta lies outside the lang folder but belongs to this group, and it is the file
// lacks_languages looks for.
bool is_language_asset(std::string_view key) {
    return key == "pack.mcmeta" || (key.size() >= 15 && key.starts_with("minecraft/lang/"));
}

// Works in two passes: the first checks and stages every selected object, the second commits them.
// An error in the first pass returns before anything is committed, so one bad entry stops the
// whole group.
Result<fs::path> copy_asset_objects(AssetCopy& copy, AssetFilter filter, std::string_view label,
                                    std::vector<std::string_view> const& required, LogCallback const& log) {
    auto selected = select_objects(copy.objects, filter);
    // Runs before any object is touched, so an index without a required file costs no copying.
    for (auto name : required) {
        if (std::none_of(selected.begin(), selected.end(), [&](Selected const& s) { return s.name == name; })) {
            return fail("{} is missing from the asset index", name);
        }
    }
    std::vector<StagedFile> staged;
    std::uint64_t total = 0;
    for (auto const& [name, value] : selected) {
        auto const* hash = member_text(value, "hash");
        if (hash == nullptr) {
            return fail("{} has no hash in the asset index", name);
        }
        // A hash was found, so `value` is known to be an object and can be asked for another
        // member.
        auto const* size_value = value->get("size");
        auto size = size_value == nullptr ? std::nullopt : size_value->as_i64();
        // The size feeds only the total in the log line, but an entry without one is still
        // refused; ruling out negatives here keeps the unsigned cast below from giving a huge
        // number.
        if (!size || *size < 0) {
            return fail("{} has no size in the asset index", name);
        }
        // The name comes from the index and becomes a path under the client folder, so it is
        // turned into a checked relative path before it is joined.
        auto relative = safe_relative_path(name);
        if (!relative) {
            return fail("Unsafe asset name {} in the asset index", name);
        }
        // Must come before the hash is used as a path: the object lies in a folder named by its
        // first two digits, so "ab12…" is read from objects/ab/ab12….
        if (!is_hex_digest(*hash)) {
            return fail("Bad asset hash {} in the asset index", *hash);
        }
        // Objects lie under the lower-case hash, whatever case the index writes it in.
        std::string object(*hash);
        std::transform(object.begin(), object.end(), object.begin(),
                       [](char c) { return c >= 'A' && c <= 'F' ? static_cast<char>(c + 32) : c; });
        fs::path source = copy.assets / "objects" / object.substr(0, 2) / object;
        fs::path destination = relative->under(copy.client_dir / "assets");
        // A destination placed or confirmed earlier in this copy is passed on as already right.
        auto known = copy.placed.contains(destination) ? AlreadyRight::Yes : AlreadyRight::No;
        auto file = stage_file(source, destination, object, "sha1", known);
        if (!file) {
            // The cause is sorted out after the failure: a source that is not there gets advice to
            // run the game, and a digest mismatch gets advice to repair.
            if (!is_regular(source)) {
                return fail("Missing asset object {}. Play the pinned version once in your launcher.",
                            source.string());
            }
            // Matches the wording of stage_file's error; if that text changes, this case falls
            // through to the plain error below.
            if (file.error().find("is not the pinned file:") != std::string::npos) {
                return fail("Corrupt asset object {}; let the launcher repair it: {}", source.string(), file.error());
            }
            return tl::unexpected(std::move(file).error());
        }
        staged.push_back(std::move(*file));
        total += static_cast<std::uint64_t>(*size);
    }
    for (auto& file : staged) {
        // Recording each committed path lets a later group that uses the same AssetCopy skip the
        // work for it.
        copy.placed.insert(TRY(std::move(file).commit()));
    }
    // Counts the whole selection, including files that were already in place, and sums the sizes
    // the index gives, not the bytes written.
    log(fmt::format("{} assets ready: {} files, {} MB", label, selected.size(), megabytes(total)));
    return copy.client_dir;
}

// Goes from the research lock to the installation, its version JSON and the asset index that JSON
// names. The client folder is created only after the index has been read and parsed.
Result<AssetCopy> open_asset_copy(fs::path const& root, std::optional<fs::path> const& client_dir,
                                  std::optional<std::string> const& minecraft_dir,
                                  InstallationOverrides const& overrides, LogCallback const& log) {
    auto lock = TRY(read_research_lock(root));
    // The view borrows the caller's string, which outlives this call.
    auto folder = minecraft_dir ? std::optional<std::string_view>(*minecraft_dir) : std::nullopt;
    auto installation =
        apply_installation_overrides(find_installation(folder, lock.version), overrides, lock.version);
    auto version_json = TRY(pin_version_manifest(lock, installation));
    fs::path client = client_dir ? *client_dir : root / ".local/varneth-client" / lock.version;

    if (version_json.as_object() == nullptr || version_json.get("assetIndex") == nullptr) {
        return fail("The version JSON has no assetIndex");
    }
    auto const* index = version_json.get("assetIndex");
    if (index->as_object() == nullptr) {
        return fail("The version JSON's assetIndex has no id");
    }
    auto const* id = member_text(index, "id");
    if (id == nullptr) {
        return fail("The version JSON's assetIndex has no id");
    }
    auto const* pinned_sha1 = member_text(index, "sha1");
    if (pinned_sha1 == nullptr) {
        return fail("The version JSON's assetIndex has no sha1");
    }
    // The id becomes a file name in the indexes folder, so it has to be a single folder name
    // without path parts.
    if (!base::is_single_folder_name(*id)) {
        return fail("Unsafe asset index id {}", *id);
    }
    fs::path index_path = installation.assets / "indexes" / (std::string(*id) + ".json");
    // Falls back to the copy an earlier run stored in the client folder, so the launcher's own
    // index may be gone by now.
    if (!is_regular(index_path) && is_regular(client / "asset-index.json")) {
        index_path = client / "asset-index.json";
    }
    if (!is_regular(index_path)) {
        auto const* version_id = member_text(&version_json, "id");
        return fail("Missing {}. {}", index_path.string(),
                    missing_game_message(installation, version_id == nullptr ? "" : version_id->view()));
    }
    auto bytes = TRY(base::read_whole_file(index_path));
    auto sha1 = base::digest_hex(base::DigestKind::Sha1, bytes);
    // An index that matches neither the version JSON nor the digests the lock accepts is reported
    // and used all the same; it does not end the import.
    if (sha1 != *pinned_sha1 && !asset_index_sha1_accepted(lock, sha1)) {
        log(fmt::format("{} is an asset index Varneth does not know yet (sha1 {}); Mojang may have republished it. "
                        "Using it: every file is still checked against its own SHA-1.",
                        index_path.string(), sha1));
    }
    // Checked ahead of the parser so that bad bytes are reported as an encoding fault.
    if (auto fault = utf8_fault(bytes)) {
        return fail(std::move(*fault));
    }
    auto document = TRY(pyjson::parse(bytes));
    auto const* objects = document.get("objects");
    if (objects == nullptr || objects->as_object() == nullptr) {
        return fail("{} has no objects", index_path.string());
    }
    std::error_code error;
    fs::create_directories(client, error);
    if (error) {
        return fail(error.message());
    }
    // Stores the bytes exactly as read, which keeps their digest and supplies the fallback used
    // above.
    TRY(write_if_changed(client / "asset-index.json", bytes));
    // The objects are copied out because `document` ends with this function; the set of placed
    // files starts empty.
    return AssetCopy{installation.assets, client, *objects->as_object(), {}};
}

// Tells whether a resource such as "assets/minecraft/lang/x.json" is already in the client folder
// with the digest the index gives. Every doubt answers false; an error is returned only when the
// file can't be hashed.
Result<bool> asset_already_placed(AssetCopy& copy, std::string_view resource) {
    if (!resource.starts_with("assets/")) {
        return false;
    }
    // Drops the seven characters of "assets/", since index names start below that folder.
    std::string_view key = resource.substr(7);
    // Only panorama, font and language files and pack.mcmeta qualify; sounds and built-in packs
    // always answer false.
    bool qualifies = is_panorama_asset(key) || key == "pack.mcmeta" ||
                     (key.size() >= 15 && (key.starts_with("minecraft/font/") || key.starts_with("minecraft/lang/")));
    if (!qualifies) {
        return false;
    }
    // Searching from the end picks the last entry of a repeated name, the same one select_objects
    // would use.
    auto last = std::find_if(copy.objects.rbegin(), copy.objects.rend(), [&](auto const& m) { return m.first == key; });
    if (last == copy.objects.rend()) {
        return false;
    }
    auto const* hash = member_text(&last->second, "hash");
    if (hash == nullptr) {
        return false;
    }
    fs::path destination = copy.client_dir / "assets" / std::string(key);
    if (!is_regular(destination)) {
        return false;
    }
    if (TRY(hash_file(destination, "sha1")) != *hash) {
        return false;
    }
    // Remembered so that copy_asset_objects treats this destination as already right.
    copy.placed.insert(destination);
    return true;
}

// An unknown name fails before any folder is read or created.
Result<fs::path> import_asset_group(std::string_view name, fs::path const& root,
                                    std::optional<fs::path> const& client_dir,
                                    std::optional<std::string> const& minecraft_dir,
                                    InstallationOverrides const& overrides, LogCallback const& log) {
    auto const* group = find_group(name);
    if (group == nullptr) {
        return fail("no assets called {}", name);
    }
    auto copy = TRY(open_asset_copy(root, client_dir, minecraft_dir, overrides, log));
    // The folder to lock is known only once the copy is open. The lock is held in a local until
    // the function returns, so it covers all the copying.
    auto lock = TRY(lock_preparation(copy.client_dir, log));
    return copy_asset_objects(copy, group->filter, group->label, group->required, log);
}

// Like the four functions after it, names no client folder, so the files go to the default one for
// the version in the research lock.
Result<fs::path> import_sounds(fs::path const& root, std::optional<std::string> const& minecraft_dir,
                               LogCallback const& log) {
    return import_asset_group("sounds", root, std::nullopt, minecraft_dir, {}, log);
}

Result<fs::path> import_panorama(fs::path const& root, std::optional<std::string> const& minecraft_dir,
                                 LogCallback const& log) {
    return import_asset_group("panorama", root, std::nullopt, minecraft_dir, {}, log);
}

Result<fs::path> import_fonts(fs::path const& root, std::optional<std::string> const& minecraft_dir,
                              LogCallback const& log) {
    return import_asset_group("fonts", root, std::nullopt, minecraft_dir, {}, log);
}

Result<fs::path> import_packs(fs::path const& root, std::optional<std::string> const& minecraft_dir,
                              LogCallback const& log) {
    return import_asset_group("packs", root, std::nullopt, minecraft_dir, {}, log);
}

Result<fs::path> import_languages(fs::path const& root, std::optional<std::string> const& minecraft_dir,
                                  LogCallback const& log) {
    return import_asset_group("languages", root, std::nullopt, minecraft_dir, {}, log);
}

// `source` is either an opened copy or the reason opening failed. In the second case each of the
// four groups logs that same reason. Failures are logged and not returned, so one group can't stop
// the next; sounds are not among the rows.
void import_optional_assets(std::variant<AssetCopy*, std::string> const& source, LogCallback const& log) {
    struct OptionalAssetGroup {
        std::string_view name;
        std::string_view title;
    };
    constexpr std::array<OptionalAssetGroup, 4> rows = {{{"panorama", "Title panorama"},
                                          {"fonts", "Unifont glyphs"},
                                          {"packs", "Programmer Art and High Contrast"},
                                          {"languages", "Languages"}}};
    for (auto const& row : rows) {
        std::string message;
        if (auto const* error = std::get_if<std::string>(&source)) {
            message = *error;
        } else {
            // The four row names all appear in asset_groups, so the result needs no null check; a
            // new row needs a group of the same name.
            auto const* group = find_group(row.name);
            auto copied = copy_asset_objects(*std::get<AssetCopy*>(source), group->filter, group->label,
                                             group->required, log);
            if (copied) {
                continue;
            }
            message = copied.error();
        }
        // Play completes a prepared version's missing groups from the Minecraft folders
        // it finds, and `prepare` runs the whole preparation again: both are the user's.
        log(fmt::format("{} not imported: {}; Play adds it from your Minecraft folder, or run varneth-launcher "
                        "prepare again",
                        row.title, message));
    }
}

namespace {

// The length is given explicitly because the text contains zero bytes, at which a plain literal
// would be cut short.
constexpr std::string_view k_png_header("\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIHDR", 16);

// PNG stores its integers with the highest byte first: 00 00 04 00 is 1024. The cast to unsigned
// char keeps bytes from 0x80 up from being sign-extended. The caller must make sure that four
// bytes exist at `at`.
std::uint32_t big_endian(std::string_view bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    }
    return value;
}

}  // namespace

// Either archive missing is enough, in line with the group's required list.
bool lacks_packs(fs::path const& client_dir) {
    return !is_regular(client_dir / "assets/minecraft/resourcepacks/programmer_art.zip") ||
           !is_regular(client_dir / "assets/minecraft/resourcepacks/high_contrast.zip");
}

// Looks inside the six faces and not only for their presence: each must be a square PNG at least 2
// pixels wide, and all of one width. Of the overlay only the presence is checked.
bool lacks_panorama(fs::path const& client_dir) {
    fs::path folder = client_dir / "assets/minecraft/textures/gui/title/background";
    std::uint32_t first_width = 0;
    for (int i = 0; i < 6; ++i) {
        auto bytes = base::read_whole_file(folder / fmt::format("panorama_{}.png", i));
        // 24 bytes are the 16 of the header, then four each for width and height, so both reads
        // below stay within the data.
        if (!bytes || bytes->size() < 24 || std::string_view(*bytes).substr(0, 16) != k_png_header) {
            return true;
        }
        auto width = big_endian(*bytes, 16);
        auto height = big_endian(*bytes, 20);
        // The first face has nothing to be compared with and sets the width for the rest:
        // 1024x1024 followed by 512x512 counts as lacking.
        if (width < 2 || height != width || (i > 0 && width != first_width)) {
            return true;
        }
        first_width = width;
    }
    return !is_regular(folder / "panorama_overlay.png");
}

// The zip alone stands for the whole font group here.
bool lacks_fonts(fs::path const& client_dir) {
    return !is_regular(client_dir / "assets/minecraft/font/unifont.zip");
}

// pack.mcmeta is the one file the languages group requires, so its absence means that group was
// not imported.
bool lacks_languages(fs::path const& client_dir) {
    return !is_regular(client_dir / "assets/pack.mcmeta");
}

bool lacks_sounds(fs::path const& client_dir) {
    return !is_regular(client_dir / "assets/minecraft/sounds.json");
}

// The names returned are those of asset_groups, so each can be handed to import_asset_group. They
// view string literals and stay valid after the call.
std::vector<std::pair<std::string_view, std::string_view>> missing_client_assets(fs::path const& client_dir) {
    struct ClientAssetCheck {
        std::string_view name;
        std::string_view description;
        bool (*lacks)(fs::path const&);
    };
    // The order of the rows is the order of the result.
    constexpr std::array<ClientAssetCheck, 5> checks = {{{"packs", "the built-in packs", lacks_packs},
                                              {"panorama", "the title panorama", lacks_panorama},
                                              {"fonts", "the Unifont glyphs", lacks_fonts},
                                              {"languages", "the languages", lacks_languages},
                                              {"sounds", "the sounds", lacks_sounds}}};
    std::vector<std::pair<std::string_view, std::string_view>> missing;
    for (auto const& check : checks) {
        if (check.lacks(client_dir)) {
            missing.emplace_back(check.name, check.description);
        }
    }
    return missing;
}

}  // namespace varneth::prepare
