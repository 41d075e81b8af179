#include "game/packs/packs.hpp"

#include <fcntl.h>
#include <fmt/core.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <nlohmann/json.hpp>
#include <system_error>

#include "archives/zip_intake.hpp"
#include "base/file_copy.hpp"
#include "base/files.hpp"
#include "base/staging.hpp"
#include "base/write_steps.hpp"
#include "base/text.hpp"
#include "services/desktop/trash.hpp"
#include "shader_api/pack_files.hpp"
#include "shader_api/records.hpp"

namespace varneth::packs {

namespace {

constexpr std::size_t k_pack_meta_limit = 1 << 20;
constexpr std::size_t k_pack_icon_limit = 4 << 20;
constexpr std::size_t k_options_limit = 16 << 20;

// A name that is one entry of its folder: no separator, not "." or "..", not empty.
bool plain_entry(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

std::string lower_extension(fs::path const& path) {
    return base::ascii_lower(path.extension().string());
}

// ---- The options files: one "key:value" setting a line ----

struct Line {
    std::string_view content;
    // "\n", "\r\n", or nothing for a last line without one.
    std::string_view terminator;
};

std::vector<Line> lines_of(std::string_view text) {
    std::vector<Line> lines;
    while (!text.empty()) {
        auto feed = text.find('\n');
        auto whole = feed == std::string_view::npos ? text : text.substr(0, feed + 1);
        text.remove_prefix(whole.size());
        auto content = whole;
        if (content.ends_with('\n')) content.remove_suffix(1);
        if (content.ends_with('\r')) content.remove_suffix(1);
        lines.push_back({content, whole.substr(content.size())});
    }
    return lines;
}

// The key as written before the first colon, when the line has one.
std::optional<std::string_view> written_key(std::string_view content) {
    auto colon = content.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    return content.substr(0, colon);
}

std::string_view value_of(std::string_view content) {
    return content.substr(content.find(':') + 1);
}

bool key_is(Line const& line, std::string_view key) {
    auto written = written_key(line.content);
    return written && base::trim_white_space(*written) == key;
}

std::optional<std::string> read_options(fs::path const& file) {
    auto text = base::read_file_if_exists(file, k_options_limit);
    return text ? *text : std::nullopt;
}

// A JSON list of texts as the game writes `resourcePacks`; none when it is not one.
std::optional<std::vector<std::string>> pack_order(std::string_view value) {
    auto parsed = nlohmann::json::parse(base::trim_white_space(value), nullptr, false);
    if (!parsed.is_array()) return std::nullopt;
    std::vector<std::string> ids;
    for (auto const& item : parsed) {
        if (!item.is_string()) return std::nullopt;
        ids.push_back(item.get<std::string>());
    }
    return ids;
}

std::string order_text(std::vector<std::string> const& ids) {
    return nlohmann::json(ids).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string resource_id(std::string_view file_name) {
    return "file/" + std::string(file_name);
}

// Writes the file when the text changed; "{path}: {error}" on failure.
Result<void> write_options(fs::path const& file, std::optional<std::string> const& before, std::string const& after) {
    if (before && *before == after) return {};
    TRY(base::create_folders(file.parent_path()));
    return base::write_file_atomic(file, after);
}

Result<void> write_resource_selection(fs::path const& game_folder, std::string const& file_name, bool on) {
    auto file = game_folder / "options.txt";
    auto before = TRY(base::read_file_if_exists(file, k_options_limit));
    if (!before && !on) return {};
    auto id = resource_id(file_name);
    std::string after;
    bool ordered = false;
    auto const text = before.value_or("");
    for (auto const& line : lines_of(text)) {
        bool order_line = key_is(line, "resourcePacks");
        bool incompatible_line = !on && key_is(line, "incompatibleResourcePacks");
        if (!order_line && !incompatible_line) {
            after += line.content;
            after += line.terminator;
            continue;
        }
        ordered = ordered || order_line;
        auto old_ids = pack_order(value_of(line.content));
        auto ids = old_ids.value_or(std::vector<std::string>{});
        ids.erase(std::remove(ids.begin(), ids.end(), id), ids.end());
        if (order_line && ids.empty()) ids.push_back("vanilla");
        if (order_line && on) ids.push_back(id);
        if (old_ids == ids || (!old_ids && !order_line)) {
            after += line.content;
        } else {
            after += fmt::format("{}:{}", *written_key(line.content), order_text(ids));
        }
        after += line.terminator;
    }
    if (!ordered && on) {
        if (!after.empty() && !after.ends_with('\n')) after += '\n';
        after += fmt::format("resourcePacks:{}\n", order_text({"vanilla", id}));
    }
    return write_options(file, before, after);
}

Result<void> write_shader_selection(fs::path const& game_folder, std::string const& file_name, bool on) {
    // The value runs to the end of its line: a name holding a line break would write a
    // setting of its own into the file.
    if (on && std::any_of(file_name.begin(), file_name.end(), [](char c) { return c == '\n' || c == '\r'; })) {
        return fail("{} can't be turned on: its name holds a line break.", base::utf8_lossy(file_name));
    }
    auto file = game_folder / "varneth-graphics.txt";
    auto before = TRY(base::read_file_if_exists(file, k_options_limit));
    if (!before && !on) return {};
    std::string after;
    bool picked = false;
    auto const text = before.value_or("");
    for (auto const& line : lines_of(text)) {
        // Turning off a pack that is not the picked one leaves the picked one on.
        if (key_is(line, "pickedShaderPack") && (on || base::trim_white_space(value_of(line.content)) == file_name)) {
            after += fmt::format("{}:{}", *written_key(line.content), on ? file_name : "");
            picked = true;
        } else {
            after += line.content;
        }
        after += line.terminator;
    }
    if (!picked && on) {
        if (!after.empty() && !after.ends_with('\n')) after += '\n';
        after += fmt::format("pickedShaderPack:{}\n", file_name);
    }
    return write_options(file, before, after);
}

// ---- Reading one pack ----

std::optional<std::string> archive_entry(fs::path const& file, std::string_view name, std::size_t limit) {
    auto archive = archives::open_zip_checked(file);
    if (!archive) return std::nullopt;
    auto index = (*archive)->find(name);
    if (!index) return std::nullopt;
    auto read = (*archive)->read(*index, limit);
    return read ? std::optional<std::string>(*read) : std::nullopt;
}

std::optional<std::string> pack_entry(fs::path const& pack, std::string_view name, std::size_t limit) {
    std::error_code error;
    if (fs::is_directory(pack, error)) {
        auto read = base::read_file_if_exists(pack / name, limit);
        return read ? *read : std::nullopt;
    }
    return archive_entry(pack, name, limit);
}

// The pack at `place`, its bytes read from `content`: the same file, or a copy still
// under its staging name that is to take the name `place`.
std::optional<InstancePack> read_resource_pack(fs::path const& place, fs::path const& content,
                                               std::vector<std::string> const& order) {
    auto meta = read_pack_meta(content);
    if (!meta) return std::nullopt;
    InstancePack pack;
    pack.file_name = place.filename().string();
    pack.path = place;
    pack.name = pack.file_name;
    pack.description = pack_description(*meta);
    pack.icon = pack_entry(content, "pack.png", k_pack_icon_limit);
    pack.kind = PackKind::Resource;
    pack.enabled = std::find(order.begin(), order.end(), resource_id(pack.file_name)) != order.end();
    return pack;
}

// The shader API a Varneth shader pack names in its manifest, read from a folder or a
// `.vshader` archive; none when the manifest can't be read.
std::optional<std::string> declared_shader_api(fs::path const& path, bool folder) {
    if (!folder) {
        auto declared = shader_api::find_pack_manifest(path);
        return declared ? std::optional(declared->api) : std::nullopt;
    }
    auto text = base::read_file_if_exists(path / "varneth-shaders.toml", std::size_t{1} << 20);
    if (!text || !*text) return std::nullopt;
    auto declared = shader_api::read_declared(**text);
    return declared ? std::optional(declared->api) : std::nullopt;
}

// As `read_resource_pack`: the kind of a file is told by the name at `place`.
std::optional<InstancePack> read_shader_pack(fs::path const& place, fs::path const& content, std::string const& picked) {
    std::error_code error;
    bool folder = fs::is_directory(content, error);
    InstancePack pack;
    pack.file_name = place.filename().string();
    pack.path = place;
    pack.name = pack.file_name;
    pack.kind = PackKind::Shader;
    pack.enabled = !picked.empty() && picked == pack.file_name;
    bool varneth_pack = folder ? shader_api::is_shader_pack(content)
                               : place.extension() == ".vshader" && fs::is_regular_file(content, error);
    if (varneth_pack) {
        pack.description = "Varneth shader pack";
        if (auto manifest = shader_api::read_pack_manifest(content); manifest && !manifest->name.empty()) {
            pack.name = manifest->name;
        }
        pack.api = declared_shader_api(content, folder);
        return pack;
    }
    if (folder ? fs::is_directory(content / "shaders", error)
               : lower_extension(place) == ".zip" && fs::is_regular_file(content, error)) {
        pack.description = "shaders/ format";
        return pack;
    }
    return std::nullopt;
}

std::vector<std::string> resource_order(fs::path const& game_folder) {
    std::vector<std::string> order;
    auto const text = read_options(game_folder / "options.txt").value_or("");
    for (auto const& line : lines_of(text)) {
        if (key_is(line, "resourcePacks")) {
            return pack_order(value_of(line.content)).value_or(order);
        }
    }
    return order;
}

std::string picked_shader(fs::path const& game_folder) {
    auto const text = read_options(game_folder / "varneth-graphics.txt").value_or("");
    for (auto const& line : lines_of(text)) {
        if (key_is(line, "pickedShaderPack")) return std::string(base::trim_white_space(value_of(line.content)));
    }
    return {};
}

std::optional<InstancePack> read_pack(fs::path const& game_folder, fs::path const& place, fs::path const& content,
                                      PackKind kind) {
    return kind == PackKind::Resource ? read_resource_pack(place, content, resource_order(game_folder))
                                      : read_shader_pack(place, content, picked_shader(game_folder));
}

// The first free name in `folder`: the file's own, then "{stem} (n){extension}" from 2.
fs::path free_target(fs::path const& folder, fs::path const& file) {
    auto target = folder / file.filename();
    std::error_code error;
    for (int n = 2; fs::exists(fs::symlink_status(target, error)); ++n) {
        target = folder / fmt::format("{} ({}){}", file.stem().string(), n, file.extension().string());
    }
    return target;
}

// The pack's place, made from its file name so that a record from anywhere can only
// ever name an entry of its kind's folder.
Result<fs::path> pack_place(fs::path const& game_folder, InstancePack const& pack) {
    if (!plain_entry(pack.file_name)) {
        return fail("{} is not a pack's file name", base::utf8_lossy(pack.file_name));
    }
    return game_folder / pack_folder_name(pack.kind) / pack.file_name;
}

}  // namespace

std::string_view pack_folder_name(PackKind kind) {
    return kind == PackKind::Resource ? "resourcepacks" : "shaderpacks";
}

std::optional<nlohmann::json> read_pack_meta(fs::path const& pack) {
    auto bytes = pack_entry(pack, "pack.mcmeta", k_pack_meta_limit);
    if (!bytes) return std::nullopt;
    auto meta = nlohmann::json::parse(*bytes, nullptr, false);
    if (!meta.is_object()) return std::nullopt;
    return meta;
}

namespace {

std::string plain_text(nlohmann::json const& value) {
    if (value.is_string()) return value.get<std::string>();
    std::string text;
    if (value.is_array()) {
        for (auto const& part : value) text += plain_text(part);
    } else if (value.is_object()) {
        if (auto found = value.find("text"); found != value.end() && found->is_string()) text += found->get<std::string>();
        if (auto extra = value.find("extra"); extra != value.end()) text += plain_text(*extra);
    }
    return text;
}

}  // namespace

std::string pack_description(nlohmann::json const& meta) {
    auto pack = meta.find("pack");
    if (pack == meta.end() || !pack->is_object()) return {};
    auto description = pack->find("description");
    return description == pack->end() ? std::string() : plain_text(*description);
}

std::vector<InstancePack> read_packs(fs::path const& game_folder, PackKind kind) {
    std::vector<InstancePack> packs;
    auto order = kind == PackKind::Resource ? resource_order(game_folder) : std::vector<std::string>{};
    auto picked = kind == PackKind::Shader ? picked_shader(game_folder) : std::string();
    // A copy that a killed add left staged goes at the next look, not the next add.
    base::remove_stale_staging(game_folder / pack_folder_name(kind));
    std::error_code error;
    for (fs::directory_iterator it(game_folder / pack_folder_name(kind), error), end; !error && it != end;
         it.increment(error)) {
        if (it->path().filename().string().starts_with('.')) continue;
        auto const& path = it->path();
        auto pack = kind == PackKind::Resource ? read_resource_pack(path, path, order) : read_shader_pack(path, path, picked);
        if (pack) packs.push_back(std::move(*pack));
    }
    std::sort(packs.begin(), packs.end(), [](InstancePack const& a, InstancePack const& b) {
        auto left = base::ascii_lower(a.name);
        auto right = base::ascii_lower(b.name);
        return left != right ? left < right : a.file_name < b.file_name;
    });
    return packs;
}

Result<InstancePack> find_pack(fs::path const& game_folder, std::string_view text, PackKind kind) {
    auto packs = read_packs(game_folder, kind);
    auto found = std::find_if(packs.begin(), packs.end(), [&](InstancePack const& pack) { return pack.file_name == text; });
    if (found == packs.end()) {
        found = std::find_if(packs.begin(), packs.end(),
                             [&](InstancePack const& pack) { return base::equal_ignoring_ascii_case(pack.name, text); });
    }
    if (found == packs.end()) {
        return fail("No pack {} in {}", text, (game_folder / pack_folder_name(kind)).string());
    }
    return std::move(*found);
}

Result<InstancePack> add_pack_file(fs::path const& game_folder, fs::path const& file) {
    if (file.filename().empty()) {
        return fail("A pack file has a name");
    }
    auto shown = base::utf8_lossy(file.filename().string());
    // A FIFO or a device is said to be what it is; the archive reader never waits on one.
    if (struct stat info {}; ::stat(file.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        return fail("{}: not a regular file", shown);
    }
    auto extension = lower_extension(file);
    PackKind kind = PackKind::Shader;
    if (extension == ".zip") {
        auto archive = archives::open_zip_checked(file);
        if (!archive) {
            return fail("{}: {}", shown, archive.error());
        }
        auto const& names = (*archive)->names();
        if ((*archive)->find("pack.mcmeta")) {
            kind = PackKind::Resource;
        } else if (std::none_of(names.begin(), names.end(),
                                [](std::string const& name) { return name.starts_with("shaders/"); })) {
            return fail("{} has neither a pack.mcmeta (a resource pack) nor a shaders folder (a shader pack).", shown);
        }
    } else if (extension == ".vshader") {
        auto archive = archives::open_zip_checked(file);
        if (!archive) {
            return fail("{}: {}", shown, archive.error());
        }
        if (!(*archive)->find("varneth-shaders.toml")) {
            return fail("{}: varneth-shaders.toml: missing at the pack's root", shown);
        }
    } else {
        return fail("{} is not a pack: packs are .zip or .vshader files.", shown);
    }
    auto folder = game_folder / pack_folder_name(kind);
    TRY(base::create_folders(folder));
    // The copy is made whole under a hidden name and only then takes the pack's: a
    // kill part-way leaves no cut-off pack for the game to list. What a process that
    // is gone left there goes now.
    base::remove_stale_staging(folder);
    auto staged = base::StagedFile::copy_of(file, folder);
    if (!staged) {
        // A full disk is told as the folder the pack was going to, not as the pack.
        return fail("Could not copy {}: {}", shown, base::copy_error(staged.error(), folder));
    }
    // The manifest's own sentence says what to mend in the pack, so it is shown as it is.
    if (extension == ".vshader") {
        if (auto manifest = shader_api::read_pack_manifest(staged->path()); !manifest) {
            return fail(manifest.error());
        }
    }
    // The free name is taken in the step that checks it: another add of a pack of the
    // same name at the same moment gets the next. The pack is read from the copy, as
    // the name it is about to take, before it takes it: once in place, nothing is left
    // that could fail.
    for (;;) {
        auto target = free_target(folder, file);
        auto pack = read_pack(game_folder, target, staged->path(), kind);
        if (!pack) {
            return fail("{} is not a pack the game reads", shown);
        }
        if (auto placed = staged->place_at(target); placed) {
            return std::move(*pack);
        } else if (placed.error() != EEXIST) {
            return fail("Could not copy {}: {}", shown, base::path_error(target, placed.error()));
        }
    }
}

Result<void> write_pack_selection(fs::path const& game_folder, InstancePack const& pack, bool on) {
    TRY(pack_place(game_folder, pack));
    return pack.kind == PackKind::Resource ? write_resource_selection(game_folder, pack.file_name, on)
                                           : write_shader_selection(game_folder, pack.file_name, on);
}

Result<void> trash_pack(fs::path const& game_folder, InstancePack const& pack) {
    auto place = TRY(pack_place(game_folder, pack));
    if (pack.enabled) {
        TRY(write_pack_selection(game_folder, pack, false));
    }
    if (auto moved = desktop::move_to_trash(place); !moved) {
        return fail("Could not move {} to the trash: {}", pack.file_name, moved.error());
    }
    return {};
}

}  // namespace varneth::packs
