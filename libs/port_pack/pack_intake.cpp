/*
 * Turns a path into a `Pack`. `open_pack_source` looks at the path first: a folder or a `.json`
 * name is kept as it is, and anything else is opened as a ZIP; `read_pack` then goes by whether an
 * archive is there. An archive is checked whole, then asked for Modrinth, CurseForge and Prism
 * metadata in that order, while a folder is read from disk and a mod list parsed as JSON. The
 * Prism route alone makes use of the port folder, copying jars into it under a budget they share.
 * Failures travel up through `TRY` as finished sentences.
 */
#include "port_pack/pack_intake.hpp"

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>
#include <set>

#include "base/digest.hpp"
#include "base/files.hpp"
#include "base/json_record.hpp"
#include "base/text.hpp"
#include "port_pack/archive_entries.hpp"
#include "port_pack/checked_write.hpp"
#include "port_pack/jar_records.hpp"
#include "port_pack/pack_readers.hpp"
#include "port_pack/port_paths.hpp"
#include "archives/zip_intake.hpp"

namespace varneth::port_pack {

namespace fs = std::filesystem;

namespace {

using Json = nlohmann::ordered_json;

// Instance folders and Prism archives are both counted by this one list, so the same game folder
// gives the same `overrides` keys either way. A folder with no files gets no key at all.
constexpr std::array<std::string_view, 4> k_config_folders = {"config", "kubejs", "defaultconfigs", "datapacks"};
// The total for all the jars of one Prism archive, 1 GiB. It caps the room asked of the disk and
// is also the running budget that `copy_prism_jar` draws down.
constexpr std::uint64_t k_archive_jar_budget = 1ull << 30;
// The mask leaves the file type of a Unix mode: 0120777 becomes 0120000, a symbolic link, and
// 0100644 becomes 0100000, a regular file.
constexpr std::uint32_t k_file_type_bits = 0170000;
constexpr std::uint32_t k_regular_file = 0100000;

// For messages and the names kept in a `Pack`. The result may differ from the real name when that
// isn't UTF-8, so files are opened by their `fs::path`, not by this text.
std::string lossy(fs::path const& path) {
    return base::utf8_lossy(path.native());
}

// A path that is missing or can't be examined counts as no folder; the error code keeps the call
// from throwing.
bool is_folder(fs::path const& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

Result<Pack> read_instance_folder(fs::path const& folder) {
    Pack pack;
    // A path typed with a slash at its end has an empty last part: "packs/My Pack/" takes its name
    // from the parent path, which is "packs/My Pack".
    auto last = folder.filename().empty() ? folder.parent_path().filename() : folder.filename();
    pack.name = lossy(last);
    pack.format = "instance";
    // Unlike other programs' files, an instance's own mmc-pack.json is taken as it
    // stands: a byte-order mark in front of it is an error, as in Prism itself.
    // A file that can't be read as text is gone without; only one that reads and isn't
    // JSON stops the intake.
    auto text = base::read_whole_file(folder / "mmc-pack.json", base::k_record_file_limit);
    if (text && base::is_valid_utf8(*text)) {
        auto value = base::parse_json(*text, {.duplicate_keys = base::DuplicateKeys::LastWins});
        if (!value) {
            return fail("mmc-pack.json: {}", value.error());
        }
        apply_mmc_components(pack, *value);
    }
    // The other launchers' files are asked only when the components named no Minecraft version.
    // Their answer replaces the loader too, so the three values come from one source and are not a
    // mixture.
    if (pack.minecraft.empty()) {
        if (auto versions = read_instance_versions(folder)) {
            pack.minecraft = versions->minecraft;
            pack.loader = versions->loader;
            pack.loader_version = versions->loader_version;
        }
    }
    auto game = TRY(find_game_folder(folder));
    // A folder without `mods` may hold its jars loose, so the game folder itself is listed then.
    // The paths given to the pack below start with "mods/" in both cases.
    auto mods = is_folder(game / "mods") ? game / "mods" : game;
    std::vector<fs::path> jars;
    std::error_code error;
    fs::directory_iterator listing(mods, error);
    if (error) {
        return fail("{}: {}", lossy(mods), error.message());
    }
    for (; !error && listing != fs::directory_iterator(); listing.increment(error)) {
        // The comparison is exact, so "Example.JAR" is passed over, just as `read_prism_archive`
        // passes over such a name in an archive.
        if (listing->path().extension() == ".jar") {
            jars.push_back(listing->path());
        }
    }
    // A directory is listed in no fixed order; sorting makes the pack's file order, and the jar
    // that is reported first on failure, the same on every run.
    std::ranges::sort(jars);
    for (auto const& jar : jars) {
        // Hashed in pieces: a folder may hold jars of any size, and none is held whole.
        // Past 512 MiB, the cap every copied jar is held to, it is refused.
        auto sha1 = digest_file_capped(base::DigestKind::Sha1, jar);
        if (!sha1) {
            return fail("{}: {}", lossy(jar), sha1.error());
        }
        PackFile file;
        file.path = "mods/" + lossy(jar.filename());
        file.sha1 = std::move(*sha1);
        // By its full path: the port reads the jar again later, from wherever it runs.
        std::error_code no_cwd;
        auto full = fs::absolute(jar, no_cwd);
        // When the working directory can't be found out, the path is kept as the user gave it
        // rather than failing the pack.
        file.jar = no_cwd ? jar : full;
        pack.files.push_back(std::move(file));
    }
    for (auto folder_name : k_config_folders) {
        if (auto count = count_files_below(game / folder_name); count > 0) {
            pack.overrides[std::string(folder_name)] = count;
        }
    }
    return pack;
}

Result<Pack> read_modlist_file(fs::path const& input) {
    auto text = base::read_whole_file(input);
    if (!text) {
        return fail("{}: {}", lossy(input), text.error());
    }
    if (!base::is_valid_utf8(*text)) {
        return fail("{}: stream did not contain valid UTF-8", lossy(input));
    }
    // A mod list may start with a byte-order mark, unlike an instance's mmc-pack.json. The UTF-8
    // check comes first, so the parser sees only valid text.
    auto value = base::parse_json(skip_byte_order_marks(*text), {.duplicate_keys = base::DuplicateKeys::LastWins});
    if (!value) {
        return fail("{}: {}", lossy(input), value.error());
    }
    return read_modlist(*value);
}

Result<Pack> read_archive(fs::path const& input, archives::ZipArchive const& archive, std::optional<fs::path> const& port) {
    auto const& names = archive.names();
    // Judged whole before any entry is read, whatever the pack's kind turns out to be:
    // an archive that inflates past its limits is refused before it costs anything.
    TRY(archives::check_unpack(archive, archives::every_entry(archive),
                               {.kind = archives::UnpackKind::Modpack, .shown = lossy(input.filename())}));
    Json value;
    // The order decides the kind: an archive with both an index and a manifest is a Modrinth pack.
    // A missing entry leads on to the next kind, but one that is there and isn't JSON ends the
    // read through `TRY`.
    if (TRY(read_archive_json(archive, "modrinth.index.json", value))) {
        return pack_from_modrinth_index(value, names);
    }
    if (TRY(read_archive_json(archive, "manifest.json", value))) {
        auto pack = read_curseforge_manifest(value, names);
        // The manifest knows its files only by project and file id, while this list has jar names
        // and hashes, so the list's files replace the manifest's whole. Name, versions and
        // override counts stay the manifest's. A list that is there but malformed fails the pack.
        auto list_name = fmt::format("{}/{}", manifest_overrides_folder(value), "config/crash_assistant/modlist.json");
        Json list;
        if (TRY(read_archive_json(archive, list_name, list))) {
            pack.files = TRY(read_modlist(list)).files;
        }
        return pack;
    }
    // Two outcomes are told apart here: a failure, such as more than one instance, leaves through
    // `TRY`, while an empty optional means that no instance was found and gets the general refusal
    // below.
    auto prism = TRY(find_prism_root(names));
    if (!prism) {
        return fail("{}: no Modrinth, CurseForge or Prism pack metadata", lossy(input));
    }
    return read_prism_archive(input, archive, names, prism->instance, prism->game, port);
}

// The refusal of a jar that could not be unpacked whole, worded as its copy's.
std::string unpack_failure(std::string const& name, archives::EntryError const& error, std::uint64_t limit) {
    // `limit` must be the one the unpacking ran under, as it is named in the sentence. The
    // over-declared message already starts with the jar's name, so it goes out without a prefix.
    if (error.kind == archives::EntryFailure::OverLimit) {
        return fmt::format("{}: {}", name, entry_size_refusal(limit).text);
    }
    if (error.kind == archives::EntryFailure::OverDeclared) {
        return error.message;
    }
    return fmt::format("{}: {}", name, error.message);
}

// A jar of a Prism archive, copied into the port's `jars/{sha1}/{name}`.
Result<PackFile> copy_prism_jar(archives::ZipArchive const& archive, std::size_t index, std::string const& rest,
                                fs::path const& port, std::uint64_t& budget) {
    auto const& name = archive.name(index);
    auto mode = archive.unix_mode(index);
    // A mode without type bits passes, since an archive need not record Unix modes. A link is
    // refused before anything is written: its content would be a target path, not a jar.
    if ((mode & k_file_type_bits) != 0 && (mode & k_file_type_bits) != k_regular_file) {
        return fail("{}: expected a regular mod jar", name);
    }
    // Unpacked in pieces into a hashed temporary file: a jar is never held whole, and
    // its folder, named by its digest, is known only once the last piece is in.
    auto jars = port / "jars";
    TRY(base::create_folders(jars));
    auto checked = CheckedFile::begin(jars / rest, base::DigestKind::Sha1);
    if (!checked) {
        return fail(text_error_at(jars, checked.error()));
    }
    // The jar's own cap or what the earlier jars left, whichever is less. After two jars of 400
    // MiB, 224 MiB of the 1 GiB remain, so a third jar is stopped there and not at 512 MiB.
    auto limit = std::min(k_jar_cap, budget);
    auto copied = archive.stream(index, limit, [&](std::string_view piece) { return checked->append(piece); });
    if (!copied) {
        return fail(unpack_failure(name, copied.error(), limit));
    }
    // The subtraction is held to the budget itself, so the unsigned value ends at 0 and can't wrap
    // round to a huge allowance.
    budget -= std::min(budget, *copied);
    std::string sha1;
    // The digest exists only after the last piece, so the destination is worked out in this
    // callback, which also keeps the digest for the `PackFile`. A jar with the same bytes and name
    // leads to the same path again, where replacing it changes nothing.
    auto placed = checked->finish_by_digest(
        [&](std::string const& digest) -> Result<fs::path> {
            sha1 = digest;
            TRY(base::create_folders(jars / sha1));
            return jars / sha1 / rest;
        },
        Placement::Replace);
    if (!placed) {
        return fail(text_error_at(jars / sha1 / rest, placed.error()));
    }
    auto destination = *placed;
    PackFile file;
    file.path = "mods/" + rest;
    file.sha1 = std::move(sha1);
    file.jar = std::move(destination);
    return file;
}

}  // namespace

Result<PackSource> open_pack_source(fs::path const& input) {
    // The extension is matched exactly: "pack.JSON" goes on to the ZIP opening and is refused
    // there. The folder test is first, so a folder named "x.json" is still read as a folder.
    if (is_folder(input) || input.extension() == ".json") {
        return PackSource{input, nullptr};
    }
    auto opened = archives::open_zip_checked(input);
    if (!opened) {
        return fail("{}: {}", lossy(input), opened.error());
    }
    return PackSource{input, std::move(*opened)};
}

Result<Pack> read_pack(PackSource const& source, std::optional<fs::path> const& port) {
    if (source.archive) {
        return read_archive(source.input, *source.archive, port);
    }
    if (is_folder(source.input)) {
        return read_instance_folder(source.input);
    }
    return read_modlist_file(source.input);
}

Result<Pack> read_pack(fs::path const& input, std::optional<fs::path> const& port) {
    auto source = TRY(open_pack_source(input));
    return read_pack(source, port);
}

Result<fs::path> find_game_folder(fs::path const& folder) {
    // A candidate has to hold one of the two folders, not merely exist: an empty `.minecraft`
    // beside a `minecraft` with `resourcepacks` gives `minecraft`.
    for (auto const& candidate : {folder / ".minecraft", folder / "minecraft", folder / "."}) {
        if (is_folder(candidate / "mods") || is_folder(candidate / "resourcepacks")) {
            return candidate;
        }
    }
    std::error_code error;
    fs::directory_iterator listing(folder, error);
    if (!error) {
        return folder;
    }
    return fail("{}: no game folder", lossy(folder));
}

// An unexpected shape leaves the pack as it was and is no error here; callers look at
// `pack.minecraft` afterwards and decide for themselves whether to fall back or refuse.
void apply_mmc_components(Pack& pack, Json const& mmc_pack) {
    if (!mmc_pack.is_object()) {
        return;
    }
    auto components = mmc_pack.find("components");
    if (components == mmc_pack.end() || !components->is_array()) {
        return;
    }
    constexpr std::array<std::pair<std::string_view, std::string_view>, 4> loaders = {
        {{"net.neoforged", "neoforge"},
         {"net.minecraftforge", "forge"},
         {"org.quiltmc.quilt-loader", "quilt"},
         {"net.fabricmc.fabric-loader", "fabric"}}};
    for (auto const& component : *components) {
        if (!component.is_object()) {
            continue;
        }
        auto version_member = component.find("version");
        // A version that isn't text becomes empty and still overwrites what was there, so
        // `"version": 1` for Minecraft ends as a pack without a version.
        auto version = version_member != component.end() && version_member->is_string()
                           ? version_member->get<std::string>()
                           : std::string();
        auto uid_member = component.find("uid");
        if (uid_member == component.end() || !uid_member->is_string()) {
            continue;
        }
        auto const& uid = uid_member->get_ref<std::string const&>();
        if (uid == "net.minecraft") {
            pack.minecraft = version;
        }
        for (auto const& [known, loader] : loaders) {
            if (uid == known) {
                pack.loader = loader;
                pack.loader_version = version;
            }
        }
    }
}

Result<Pack> read_prism_archive(fs::path const& input, archives::ZipArchive const& archive,
                                std::span<std::string const> names, std::string const& instance,
                                std::string const& game, std::optional<fs::path> const& port) {
    Json mmc_pack;
    // `instance` is empty or ends in "/", so plain joining gives the entry's name: "Pack/" makes
    // "Pack/mmc-pack.json".
    if (!TRY(read_archive_json(archive, instance + "mmc-pack.json", mmc_pack))) {
        return fail("Prism archive has no readable mmc-pack.json");
    }
    Pack pack;
    auto trimmed = std::string_view(instance);
    while (trimmed.ends_with('/')) {
        trimmed.remove_suffix(1);
    }
    pack.name = trimmed.empty() ? lossy(input.stem()) : std::string(trimmed);
    pack.format = "prism";
    apply_mmc_components(pack, mmc_pack);
    if (pack.minecraft.empty()) {
        return fail("mmc-pack.json does not name a Minecraft version");
    }
    // Names matter twice over when jars are written, so repeats are refused only with a port
    // folder. A mere listing keeps both entries.
    if (port && std::set<std::string>(names.begin(), names.end()).size() != names.size()) {
        return fail("duplicate ZIP archive entries refused");
    }
    auto mods = game + "mods/";
    // `rest` receives the part after the mods folder and means something only when the answer is
    // true. With "Pack/.minecraft/" as the game folder, "Pack/.minecraft/mods/a.jar" gives
    // "a.jar", while "mods/sub/b.jar" below it is refused for its slash.
    auto is_jar = [&](std::string_view name, std::string& rest) {
        if (!name.starts_with(mods)) return false;
        rest = std::string(name.substr(mods.size()));
        return rest.size() > 3 && rest.ends_with(".jar") && rest.find('/') == std::string::npos;
    };
    if (port) {
        // Room for what the jars declare, before the first is written: a full disk refuses the
        // pack whole rather than half-way through its jars.
        std::vector<std::size_t> jars;
        std::string rest;
        for (std::size_t index = 0; index < names.size(); ++index) {
            if (is_jar(names[index], rest)) jars.push_back(index);
        }
        if (!jars.empty()) {
            // The folder is made first so that the room is asked of a path that exists. No more
            // than the budget is asked for, because copying stops there whatever the headers
            // declare.
            TRY(base::create_folders(*port));
            TRY(archives::check_unpack_room(*port,
                                            std::min(archives::declared_total(archive, jars), k_archive_jar_budget)));
        }
    }
    std::uint64_t budget = k_archive_jar_budget;
    // The position in `names` is also used as the entry's index in `archive`, so the caller must
    // pass the archive's own names, unfiltered and in order.
    for (std::size_t index = 0; index < names.size(); ++index) {
        std::string rest;
        if (!is_jar(names[index], rest)) {
            continue;
        }
        // `rest` becomes part of a path on disk in `copy_prism_jar`, so it must be checked before
        // that call. The check holds for a listing as well.
        TRY(check_relative_path(rest));
        // Without a port folder the jar is only listed: nothing reads it, so nothing unpacks it.
        if (!port) {
            PackFile file;
            file.path = "mods/" + rest;
            pack.files.push_back(std::move(file));
            continue;
        }
        pack.files.push_back(TRY(copy_prism_jar(archive, index, rest, *port, budget)));
    }
    std::ranges::stable_sort(pack.files, {}, &PackFile::path);
    for (auto folder : k_config_folders) {
        // Folder entries end in "/" and are not files: "config/", "config/x.toml" and
        // "config/y/z.toml" count as 2.
        auto prefix = fmt::format("{}{}/", game, folder);
        auto count = std::ranges::count_if(
            names, [&](std::string const& name) { return name.starts_with(prefix) && !name.ends_with('/'); });
        if (count > 0) {
            pack.overrides[std::string(folder)] = static_cast<std::uint64_t>(count);
        }
    }
    return pack;
}

}  // namespace varneth::port_pack
