/*
 * Works out a mod jar's id, name, version, license and required mods from the metadata it carries,
 * plus a count of its contents by entry name. read_jar_info drives the rest: it tries the TOML
 * files, then fabric.mod.json, then mcmod.info, and the first kind that can be read decides. TOML
 * goes through a strict parse and, when that gives no usable id, a line scan that tolerates broken
 * files. A templated version is then looked up in the manifest, and a missing id is replaced by
 * the file name, so both steps must follow the metadata.
 */
#include "port_pack/jar_info.hpp"

#include <array>
#include <nlohmann/json.hpp>
#include <vector>

#include "base/json_record.hpp"
#include "base/text.hpp"
#include "base/toml.hpp"
#include "port_pack/archive_entries.hpp"
#include "archives/zip_intake.hpp"

namespace varneth::port_pack {

namespace fs = std::filesystem;

namespace {

using Json = nlohmann::ordered_json;

constexpr std::array<std::string_view, 5> k_platform_ids = {"java", "forge", "neoforge", "minecraft", "fabricloader"};

bool is_platform_id(std::string_view id) {
    return std::ranges::find(k_platform_ids, id) != k_platform_ids.end();
}

// Missing keys and values that aren't strings both give empty text, so a version written as the
// number 1.2 is the same as no version.
std::string toml_text(base::toml::Table const& table, std::string_view key) {
    auto const* entry = table.find(key);
    auto const* text = entry != nullptr ? entry->value.as_string() : nullptr;
    return text != nullptr ? *text : std::string();
}

std::string json_text(Json const& value, std::string_view key) {
    if (!value.is_object()) {
        return {};
    }
    auto found = value.find(key);
    return found != value.end() && found->is_string() ? found->get<std::string>() : std::string();
}

Result<Json> parse_loose_json(std::string_view text) {
    return base::parse_json(text, {.duplicate_keys = base::DuplicateKeys::LastWins});
}

// A "${" in the id means a template that was never filled in, such as "${modid}"; pick_mods_toml
// takes such an id only as a last resort.
bool usable_id(JarInfo const& info) {
    return !info.mod_id.empty() && info.mod_id.find("${") == std::string::npos;
}

// An entry's text under a byte limit: the size refusal past the limit, an invalid-data
// error for bytes that are not UTF-8.
Result<std::string, EntryError> read_entry_text(archives::ZipArchive const& archive, std::size_t index,
                                                std::uint64_t limit) {
    std::uint64_t budget = limit;
    return read_entry_text_capped(archive, index, limit, budget);
}

// A metadata file of the jar: nothing when it is missing or can't be read, the failure
// only when it is larger than its cap.
Result<std::optional<std::string>> read_jar_text(archives::ZipArchive const& archive, fs::path const& path,
                                                 std::string_view name) {
    auto index = archive.find(name);
    if (!index) {
        return std::optional<std::string>();
    }
    auto text = read_entry_text(archive, *index, k_json_entry_cap);
    if (!text) {
        if (is_entry_size_refusal(text.error())) {
            return fail(archives::entry_error_text(path, name, text.error().text));
        }
        return std::optional<std::string>();
    }
    return std::optional(std::move(*text));
}

// "a/b/c.jar" gives "c"; a leading dot is part of the name.
std::string file_stem(fs::path const& path) {
    auto last = path.filename().empty() ? path.parent_path().filename() : path.filename();
    auto name = base::utf8_lossy(last.native());
    if (name.empty() || name == "..") {
        return {};
    }
    auto dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// A quoted value of a line, without escapes read: nothing without both quotes.
std::optional<std::string> quoted_value(std::string_view value) {
    if (value.empty() || (value[0] != '"' && value[0] != '\'')) {
        return std::nullopt;
    }
    // The closing mark must be the same as the opening one, and what follows it is ignored: "1.0"
    // # note gives 1.0.
    auto close = value.find(value[0], 1);
    if (close == std::string_view::npos) {
        return std::nullopt;
    }
    return std::string(value.substr(1, close - 1));
}

}  // namespace

// A text that parses but has no [[mods]] entry or no modId is still a success with an empty
// mod_id; pick_mods_toml judges that. Only the first [[mods]] element is read.
Result<JarInfo> parse_mods_toml(std::string_view text) {
    auto root = base::toml::parse(text);
    if (!root) {
        return fail("mods.toml: {}", root.error().message);
    }
    JarInfo info;
    base::toml::Table const* mod = nullptr;
    if (auto const* mods = root->find("mods"); mods != nullptr && mods->value.as_array() != nullptr &&
                                               !mods->value.as_array()->empty()) {
        mod = mods->value.as_array()->front().as_table();
    }
    if (mod != nullptr) {
        info.mod_id = toml_text(*mod, "modId");
        info.name = toml_text(*mod, "displayName");
        info.version = toml_text(*mod, "version");
    }
    info.license = toml_text(*root, "license");
    auto const* dependencies = root->find("dependencies");
    auto const* table = dependencies != nullptr ? dependencies->value.as_table() : nullptr;
    // Dependencies are grouped under the id of the mod that has them, as in
    // [[dependencies.sample]], so mod_id must be set before this lookup; groups for other mods in
    // the jar aren't read.
    auto const* list = table != nullptr ? table->find(info.mod_id) : nullptr;
    if (list != nullptr && list->value.as_array() != nullptr) {
        for (auto const& element : *list->value.as_array()) {
            auto const* dependency = element.as_table();
            if (dependency == nullptr) {
                continue;
            }
            auto const* type = dependency->find("type");
            bool required = false;
            // A type that is a string settles it alone: type = "optional" beside mandatory = true
            // is not required. Without such a type, mandatory decides, and with neither the
            // dependency is left out.
            if (type != nullptr && type->value.as_string() != nullptr) {
                required = base::equal_ignoring_ascii_case(*type->value.as_string(), "required");
            } else if (auto const* mandatory = dependency->find("mandatory")) {
                required = mandatory->value.as_boolean() != nullptr && *mandatory->value.as_boolean();
            }
            auto id = toml_text(*dependency, "modId");
            if (required && !id.empty() && !is_platform_id(id)) {
                info.depends.push_back(std::move(id));
            }
        }
    }
    return info;
}

// The fallback for text the parser refuses or that gives no usable id: it looks only at section
// headers and key = "value" lines, so a syntax error elsewhere need not stop it. It never fills
// depends.
JarInfo scan_mods_toml(std::string_view text) {
    enum class Section { Root, FirstMods, Other };
    auto section = Section::Root;
    JarInfo info;
    while (!text.empty()) {
        auto end = text.find('\n');
        auto line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        line = base::trim_white_space(line);
        if (line.starts_with('[')) {
            while (!line.empty() && (line.front() == '[' || line.front() == ']')) line.remove_prefix(1);
            while (!line.empty() && (line.back() == '[' || line.back() == ']')) line.remove_suffix(1);
            // The section leaves Root at the first header and FirstMods can be entered only from
            // Root, so a second [[mods]] counts as Other and can't overwrite the first mod's
            // values.
            section = section == Section::Root && base::trim_white_space(line) == "mods" ? Section::FirstMods
                                                                                         : Section::Other;
            continue;
        }
        auto equals = line.find('=');
        if (equals == std::string_view::npos || section == Section::Other) {
            continue;
        }
        auto key = base::trim_white_space(line.substr(0, equals));
        auto value = quoted_value(base::trim_white_space(line.substr(equals + 1)));
        if (!value) {
            continue;
        }
        if (section == Section::FirstMods) {
            // The first non-empty modId stays, whereas a repeated version or displayName replaces
            // the earlier one.
            if (key == "modId" && info.mod_id.empty()) {
                info.mod_id = *value;
            } else if (key == "version") {
                info.version = *value;
            } else if (key == "displayName") {
                info.name = *value;
            }
        } else if (key == "license") {
            info.license = *value;
        }
    }
    return info;
}

// Goes from the strictest source to the loosest: a parsed text with a usable id, then a scanned
// one, then a scanned id that still holds a template. Within each step the earlier text wins, so
// callers pass the preferred file first.
Result<JarInfo> pick_mods_toml(std::span<std::string const> texts) {
    std::optional<std::string> first_failure;
    for (auto const& text : texts) {
        auto parsed = parse_mods_toml(text);
        if (!parsed) {
            first_failure = first_failure.value_or(parsed.error());
            continue;
        }
        if (usable_id(*parsed)) {
            return parsed;
        }
    }
    std::vector<JarInfo> scanned;
    for (auto const& text : texts) {
        scanned.push_back(scan_mods_toml(text));
    }
    for (auto const& info : scanned) {
        if (usable_id(info)) {
            return info;
        }
    }
    for (auto const& info : scanned) {
        if (!info.mod_id.empty()) {
            return info;
        }
    }
    return fail(first_failure.value_or("mods.toml: no [[mods]] modId"));
}

Result<JarInfo> parse_fabric_mod_json(std::string_view text) {
    auto value = parse_loose_json(text);
    if (!value) {
        return fail("fabric.mod.json: {}", value.error());
    }
    JarInfo info;
    if (value->is_object()) {
        auto license = value->find("license");
        if (license != value->end() && license->is_string()) {
            info.license = license->get<std::string>();
        } else if (license != value->end() && license->is_array()) {
            for (auto const& part : *license) {
                if (part.is_string()) {
                    // ["MIT", "Apache-2.0"] becomes "MIT OR Apache-2.0"; parts that aren't strings
                    // are skipped.
                    info.license += (info.license.empty() ? "" : " OR ") + part.get<std::string>();
                }
            }
        }
        auto depends = value->find("depends");
        if (depends != value->end() && depends->is_object()) {
            for (auto const& [name, predicate] : depends->items()) {
                // Ids that begin with "fabric", such as fabric-api, are dropped along with the
                // platform ids; the version predicates aren't kept.
                if (!is_platform_id(name) && !name.starts_with("fabric")) {
                    info.depends.push_back(name);
                }
            }
        }
    }
    info.mod_id = json_text(*value, "id");
    info.name = json_text(*value, "name");
    info.version = json_text(*value, "version");
    return info;
}

Result<JarInfo> parse_mcmod_info(std::string_view text) {
    auto value = parse_loose_json(text);
    if (!value) {
        // Old mods wrote raw line breaks inside strings; those alone are mended.
        std::string repaired;
        bool inside = false;
        bool mended = false;
        for (std::size_t i = 0; i < text.size(); ++i) {
            char c = text[i];
            // An escape is copied as a pair, so the quote in \" doesn't flip inside; a lone
            // backslash at the very end has no partner and is copied as it is.
            if (inside && c == '\\') {
                if (i + 1 == text.size()) {
                    repaired.append(text.substr(i));
                    break;
                }
                repaired += c;
                repaired += text[++i];
                continue;
            }
            if (c == '"') {
                inside = !inside;
            }
            // Line breaks between values are legal JSON and pass unchanged; one inside a string
            // becomes the two characters \n.
            if (inside && c == '\n') {
                repaired += "\\n";
                mended = true;
                continue;
            }
            repaired += c;
        }
        // Without a mended break a second parse would fail the same way, so the first failure is
        // reused. The error told is the first parse's in both cases, which speaks of the text as
        // it was given.
        auto second = mended ? parse_loose_json(repaired) : value;
        if (!second) {
            return fail("mcmod.info: {}", value.error());
        }
        value = std::move(second);
    }
    JarInfo info;
    Json const* list = nullptr;
    // Two layouts are accepted: the list itself at the top, or an object that holds it as modList.
    // The pointer reaches into value, so it is taken only after value has its final content; with
    // neither layout the result is an empty JarInfo, not a failure.
    if (value->is_array()) {
        list = &*value;
    } else if (value->is_object() && value->contains("modList") && (*value)["modList"].is_array()) {
        list = &(*value)["modList"];
    }
    if (list != nullptr && !list->empty() && list->front().is_object()) {
        info.mod_id = json_text(list->front(), "modid");
        info.name = json_text(list->front(), "name");
        info.version = json_text(list->front(), "version");
    }
    return info;
}

std::optional<std::string> manifest_implementation_version(std::string_view text) {
    std::string lines;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            lines += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
        } else {
            lines += text[i];
        }
    }
    std::optional<std::string> value;
    std::string_view rest = lines;
    while (!rest.empty()) {
        auto end = rest.find('\n');
        auto line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        // A blank line ends the main section, so an Implementation-Version in a later per-entry
        // section is never taken.
        if (line.empty()) {
            break;
        }
        // Manifests wrap long values onto lines that begin with one space: "1.0-" followed by "
        // beta" gives "1.0-beta". Before the version is found, such lines belong to other
        // attributes and are passed over.
        if (line.starts_with(' ')) {
            if (value) {
                value->append(line.substr(1));
            }
            continue;
        }
        if (value) {
            break;
        }
        auto colon = line.find(':');
        // 22 is the length of Implementation-Version, so the comparison covers the whole key and
        // the value starts at 23, behind the colon.
        if (colon == 22 && base::equal_ignoring_ascii_case(line.substr(0, 22), "Implementation-Version")) {
            auto after = line.substr(23);
            if (after.starts_with(' ')) {
                after.remove_prefix(1);
            }
            value = std::string(after);
        }
    }
    if (!value || value->empty()) {
        return std::nullopt;
    }
    return value;
}

Census count_census(std::span<std::string const> names) {
    Census census;
    for (std::string_view name : names) {
        if (name.ends_with(".class")) {
            ++census.classes;
        } else if (name.ends_with(".mixins.json") ||
                   (name.find('/') == std::string_view::npos && name.find("mixins") != std::string_view::npos)) {
            ++census.mixin_configs;
        }
        if (name == "pack.mcmeta") {
            census.pack_mcmeta = true;
        }
        std::array<std::string_view, 4> parts{};
        std::size_t count = 0;
        // Splits off at most four leading parts: assets/sample/models/item/wand.json gives assets,
        // sample, models and item. The rest is dropped, since the file type is read from the end
        // of the whole name.
        for (std::string_view rest = name; count < parts.size();) {
            auto slash = rest.find('/');
            parts[count++] = rest.substr(0, slash);
            if (slash == std::string_view::npos) {
                break;
            }
            rest = rest.substr(slash + 1);
        }
        if (count < 3) {
            continue;
        }
        bool json = name.size() >= 5 && name.ends_with(".json");
        auto kind = parts[2];
        if (parts[0] == "assets") {
            census.languages += kind == "lang";
            census.item_models += kind == "models" && count >= 4 && parts[3] == "item" && json;
            census.textures += kind == "textures" && name.ends_with(".png");
            census.blockstates += kind == "blockstates" && json;
            census.sounds += kind == "sounds.json";
        } else if (parts[0] == "data") {
            census.data_files += !name.ends_with('/');
            census.tags += kind == "tags" && json;
            census.recipes += (kind == "recipe" || kind == "recipes") && json;
            census.worldgen += kind == "worldgen" && json;
            census.structures += (kind == "structure" || kind == "structures") && name.ends_with(".nbt");
            census.loot_tables += (kind == "loot_table" || kind == "loot_tables") && json;
        }
    }
    return census;
}

Result<JarInfo> read_jar_info(fs::path const& path) {
    auto opened = archives::open_zip_checked(path);
    if (!opened) {
        return fail("{}: {}", base::utf8_lossy(path.native()), opened.error());
    }
    auto const& archive = **opened;
    std::vector<std::string> tomls;
    // The order matters: pick_mods_toml prefers the earlier text, so the NeoForge file wins when
    // both are usable.
    for (auto name : {"META-INF/neoforge.mods.toml", "META-INF/mods.toml"}) {
        if (auto text = TRY(read_jar_text(archive, path, name))) {
            tomls.push_back(std::move(*text));
        }
    }
    JarInfo info;
    // One readable TOML file is enough to shut out the other formats: if no id can be drawn from
    // it, the call fails instead of trying fabric.mod.json.
    if (!tomls.empty()) {
        info = TRY(pick_mods_toml(tomls));
    } else if (auto fabric = TRY(read_jar_text(archive, path, "fabric.mod.json"))) {
        info = TRY(parse_fabric_mod_json(*fabric));
    } else if (auto mcmod = TRY(read_jar_text(archive, path, "mcmod.info"))) {
        info = TRY(parse_mcmod_info(*mcmod));
    }
    // A version such as "${file.jarVersion}" is filled in from the manifest; without a value there
    // the version ends up empty rather than keeping the template.
    if (info.version.size() >= 2 && info.version.starts_with("${")) {
        auto manifest = TRY(read_jar_text(archive, path, "META-INF/MANIFEST.MF"));
        info.version = manifest ? manifest_implementation_version(*manifest).value_or("") : std::string();
    }
    info.census = count_census(archive.names());
    // Reached also when no metadata file was found, so a plain library jar is named after its
    // file.
    if (info.mod_id.empty()) {
        info.mod_id = file_stem(path);
    }
    return info;
}

}  // namespace varneth::port_pack
