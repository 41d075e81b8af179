#include "content/export/export.hpp"

#include <errno.h>
#include <fmt/core.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <system_error>

#include "archives/zip_writer.hpp"
#include "base/digest.hpp"
#include "base/files.hpp"
#include "base/json_record.hpp"
#include "base/relative_path.hpp"
#include "base/removed_on_signal.hpp"
#include "base/text.hpp"
#include "base/write_steps.hpp"
#include "game_files/nbt.hpp"
#include "game/worlds/worlds.hpp"
#include "game/instances/removal.hpp"
#include "content/mod_browser/sources/sources.hpp"
#include "game/server_list/server_list.hpp"
#include "services/data_location/path_rules.hpp"
#include "services/data_location/paths.hpp"
#include "services/i18n/i18n.hpp"

namespace varneth::instance_export {

namespace {

using nlohmann::ordered_json;

constexpr std::array<std::string_view, 6> k_root_files = {
    "options.txt", "varneth-graphics.txt", "varneth-extras.txt", "varneth-controller.txt", "varneth-mods.txt",
    "servers.dat",
};
constexpr std::array<std::string_view, 4> k_walked_folders = {"resourcepacks", "shaderpacks", "varneth-mods",
                                                              "config"};
// The per-player parts of a world: who played it, their inventories and statistics.
const std::vector<std::string_view> k_world_left_out = {"players", "playerdata", "stats", "advancements",
                                                        "session.lock"};

std::string_view extension_of(ExportFormat format) {
    return format == ExportFormat::Mrpack ? "mrpack" : "zip";
}

// Whether `path` (a link, or anything under one) resolves to a place inside `home`.
bool stays_inside(fs::path const& path, fs::path const& home) {
    auto target = base::canonical_path(path);
    auto top = base::canonical_path(home);
    if (!target || !top) {
        return false;
    }
    auto [stop, rest] = std::mismatch(top->begin(), top->end(), target->begin(), target->end());
    return stop == top->end();
}

std::string left_out(std::string const& name) {
    return i18n::tr_with("{path} is not a file or a folder: left out.", {{"path", name}});
}

bool is_plain_file(fs::path const& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The archive name of a path under the home folder, "/" between parts.
std::string archive_name(fs::path const& home, fs::path const& path) {
    auto relative = path.lexically_relative(home).generic_string();
    std::replace(relative.begin(), relative.end(), '\\', '/');
    return relative;
}

// Every line of the options file but those naming the last server joined; each kept
// line keeps its own line end.
std::string without_last_server(std::string_view text) {
    std::string out;
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find_first_of("\r\n", start);
        std::size_t next;
        if (end == std::string_view::npos) {
            end = next = text.size();
        } else if (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') {
            next = end + 2;
        } else {
            next = end + 1;
        }
        auto line = text.substr(start, next - start);
        if (!line.starts_with("lastServer:")) {
            out += line;
        }
        start = next;
    }
    return out;
}

// A world's level data without the player's identity; unreadable data stays as it is.
Result<std::string> without_player_identity(std::string bytes) {
    if (core::nbt_compression_of(bytes) != core::NbtCompression::Gzip) {
        return bytes;
    }
    auto inflated = core::nbt_inflate(bytes, core::k_nbt_limits.max_bytes);
    if (!inflated) {
        return bytes;
    }
    auto read = core::nbt_read(*inflated, core::k_nbt_limits);
    if (!read) {
        return bytes;
    }
    auto document = std::move(read->document);
    if (auto* data = core::nbt_get_mut(document.value, "Data")) {
        if (auto* compound = data->get_if<core::NbtCompound>()) {
            compound->erase(u"singleplayer_uuid");
            if (auto* player = compound->find(u"Player")) {
                if (auto* fields = player->get_if<core::NbtCompound>()) {
                    fields->erase(u"UUID");
                }
            }
        }
    }
    auto written = core::nbt_write(document, core::k_nbt_limits);
    if (!written) {
        return fail(written.error().text());
    }
    return core::nbt_deflate(*written, core::NbtCompression::Gzip);
}

Result<std::string> server_list_without_hidden(fs::path const& path) {
    auto entries = server_list::read_servers_dat(path);
    return server_list::encode_server_list(entries ? *entries : std::vector<core::NbtCompound>());
}

bool is_transformed(std::string const& name) {
    return name.ends_with("/level.dat") || name.ends_with("/level.dat_old") || name == "options.txt" ||
           name == "servers.dat";
}

// The bytes a changed file goes into the archive with; none for a world's level data
// too large to be read as game data, which goes in as it stands, streamed as any other
// file is rather than read whole. An options file is a few KiB: one past the records'
// cap is refused rather than read into memory.
Result<std::optional<std::string>> transformed_contents(std::string const& name, fs::path const& path) {
    if (name == "options.txt") {
        return without_last_server(TRY(base::read_whole_file(path, base::k_record_file_limit)));
    }
    if (name == "servers.dat") {
        return server_list_without_hidden(path);
    }
    if (struct stat info {}; ::stat(path.c_str(), &info) == 0 &&
                             static_cast<std::uint64_t>(info.st_size) > core::k_nbt_limits.max_bytes) {
        return std::nullopt;
    }
    return without_player_identity(TRY(base::read_whole_file(path, core::k_nbt_limits.max_bytes)));
}

// The key of a loader among a Modrinth pack's dependencies.
std::string_view dependency_key(instances::LoaderKind kind) {
    switch (kind) {
    case instances::LoaderKind::Fabric: return "fabric-loader";
    case instances::LoaderKind::Quilt: return "quilt-loader";
    case instances::LoaderKind::Forge: return "forge";
    case instances::LoaderKind::Neoforge: return "neoforge";
    }
    return "fabric-loader";
}

// What the pack says it plays: a Java instance's own game; Varneth's otherwise.
ordered_json dependencies(ExportRequest const& request) {
    if (!request.java) {
        return ordered_json{{"minecraft", "26.3"}};
    }
    ordered_json object{{"minecraft", request.java->minecraft}};
    if (auto const& loader = request.java->loader) {
        object[std::string(dependency_key(loader->kind))] = loader->version;
    }
    return object;
}

ordered_json modrinth_index(ExportRequest const& request) {
    ordered_json index;
    index["formatVersion"] = 1;
    index["game"] = "minecraft";
    index["versionId"] = "1";
    index["name"] = request.name;
    index["summary"] = fmt::format("{}, exported from Varneth.", request.name);
    auto files = ordered_json::array();
    for (auto const& listed : request.listed) {
        ordered_json file;
        file["path"] = listed.path;
        file["hashes"] = ordered_json{{"sha1", listed.sha1}, {"sha512", listed.sha512}};
        // A pack of the client's looks never goes on a server. Whether a server needs a
        // mod the player plays is not something the client's instance knows.
        auto server = listed.kind == mod_browser::EntryKind::Mod ? "optional" : "unsupported";
        file["env"] = ordered_json{{"client", "required"}, {"server", server}};
        file["downloads"] = ordered_json::array({listed.download});
        file["fileSize"] = listed.file_size;
        if (listed.dependency) file["dependency"] = true;
        files.push_back(std::move(file));
    }
    index["files"] = std::move(files);
    index["dependencies"] = dependencies(request);
    return index;
}

// Writes the archive into `part`, open as `file`, with the launcher's one ZIP writer;
// plain files are read when the archive finishes, one at a time.
Result<void> write_archive(base::UniqueFd file, fs::path const& part, ExportRequest const& request,
                           FileList const& files) {
    auto writer = TRY(archives::ZipWriter::create_in(std::move(file), part));
    std::string prefix;
    if (request.format == ExportFormat::Mrpack) {
        TRY(writer->add("modrinth.index.json", base::to_pretty_json(modrinth_index(request))));
        prefix = "overrides/";
    }
    for (auto const& [name, path] : files) {
        std::optional<std::string> changed;
        if (is_transformed(name)) changed = TRY(transformed_contents(name, path));
        if (changed) {
            TRY(writer->add(prefix + name, std::move(*changed)));
        } else {
            TRY(writer->add_file(prefix + name, path));
        }
    }
    TRY(writer->finish());
    return {};
}

// The place a path names with every link of its existing part resolved, the missing
// rest as written; the path made absolute alone when that can't be worked out.
fs::path resolved_place(fs::path const& path) {
    std::error_code error;
    auto resolved = fs::weakly_canonical(path, error);
    return error ? path.lexically_normal() : resolved;
}

std::string already_there(fs::path const& path) {
    return i18n::tr_with("{path} already exists: choose another name, or pass --replace to replace it.",
                         {{"path", path.string()}});
}

// Where the output may go: not a folder, not over something already there unless the
// request says to replace it, and never inside the instance or the data folders, where
// it would take a game or launcher file's place. Both the name itself and, when it is
// a link, what it leads to are looked at.
Result<void> check_export_target(ExportRequest const& request) {
    auto const& output = request.output;
    std::error_code error;
    auto absolute = fs::absolute(output, error);
    if (error) {
        return fail(base::path_error(output, error.value()));
    }
    auto shown = output.string();
    auto name = absolute.filename();
    struct stat link;
    bool standing = ::lstat(absolute.c_str(), &link) == 0;
    if (name.empty() || name == "." || name == ".." || (standing && S_ISDIR(link.st_mode))) {
        return fail(i18n::tr_with("{path} names a folder: give the export a file name.", {{"path", shown}}));
    }
    if (standing && request.replace == Replace::No) {
        return fail(already_there(output));
    }
    if (standing && !S_ISREG(link.st_mode) && !S_ISLNK(link.st_mode)) {
        return fail(i18n::tr_with("{path} is not a plain file, so an export can't replace it: choose another name.",
                                  {{"path", shown}}));
    }
    fs::path const places[] = {resolved_place(absolute.parent_path()) / name, resolved_place(absolute)};
    auto home = resolved_place(fs::absolute(request.home, error));
    auto roots = data_location::current_roots();
    auto exports = resolved_place(exports_folder());
    for (auto const& place : places) {
        if (data_location::path_starts_with(place, home)) {
            return fail(i18n::tr_with("{path} is inside the folder of {name}: export to a folder of your own.",
                                      {{"path", shown}, {"name", request.name}}));
        }
        if (data_location::path_starts_with(place, exports)) {
            continue;
        }
        for (auto const* root : {&roots.launcher, &roots.game, &roots.build}) {
            if (!root->empty() && data_location::path_starts_with(place, resolved_place(*root))) {
                return fail(i18n::tr_with("{path} is inside the launcher's data folder: export to a folder of your own.",
                                          {{"path", shown}}));
            }
        }
    }
    return {};
}

// The refusal of an export with nothing in it, naming what is missing: an instance
// whose only content is worlds nobody picked is told so, not that it has no worlds.
std::string nothing_to_share(ExportRequest const& request) {
    std::error_code error;
    for (auto const& entry : fs::directory_iterator(request.home / "saves", error)) {
        if (is_plain_file(entry.path() / "level.dat")) {
            return i18n::tr_with("{name} has no settings, packs or mods to share, and no world was picked.",
                                 {{"name", request.name}});
        }
    }
    return fmt::format("{} has nothing to share yet: no settings, packs, mods or worlds.", request.name);
}

}  // namespace

void collect_export_files(fs::path const& home, fs::path const& folder, std::vector<std::string_view> const& leave_out,
                          FileList& files, std::vector<std::string>& notes) {
    std::error_code error;
    std::vector<fs::path> entries;
    for (auto const& entry : fs::directory_iterator(folder, error)) {
        entries.push_back(entry.path());
    }
    if (error) {
        return;
    }
    std::sort(entries.begin(), entries.end(),
              [](fs::path const& a, fs::path const& b) { return a.filename().string() < b.filename().string(); });
    for (auto const& path : entries) {
        auto name = path.filename().string();
        if (name.starts_with(".")) continue;
        if (std::find(leave_out.begin(), leave_out.end(), name) != leave_out.end()) continue;
        struct stat link;
        if (::lstat(path.c_str(), &link) != 0) continue;
        // A link is followed only while it stays inside the instance: a link to the
        // user's keys or anything else outside must never reach a shared archive.
        if (S_ISLNK(link.st_mode) && !stays_inside(path, home)) continue;
        struct stat info;
        if (::stat(path.c_str(), &info) != 0) continue;
        if (S_ISDIR(info.st_mode)) {
            collect_export_files(home, path, {}, files, notes);
        } else if (S_ISREG(info.st_mode)) {
            files.emplace_back(archive_name(home, path), path);
        } else {
            // Reading a FIFO waits for a writer; a socket or a device is no file to share.
            notes.push_back(left_out(archive_name(home, path)));
        }
    }
}

std::optional<ModrinthFile> modrinth_file_for_entry(mod_browser::Entry const& entry) {
    constexpr std::string_view k_prefix = "SHA-512:";
    // An entry without a version id names no Modrinth version: nothing to ask for.
    if (!entry.checksum.starts_with(k_prefix) || entry.version.empty()) {
        return std::nullopt;
    }
    auto digits = entry.checksum.substr(k_prefix.size());
    auto version = mod_browser::sources::modrinth_version(entry.version);
    if (!version) {
        return std::nullopt;
    }
    for (auto const& file : version->files) {
        // A file without its size can't be listed for a download the reader checks.
        if (file.sha512 != digits || file.size == 0) continue;
        return ModrinthFile{.url = file.url, .sha1 = file.sha1, .sha512 = file.sha512, .size = file.size};
    }
    return std::nullopt;
}

std::vector<ListedFile> installed_browser_entries(fs::path const& home, Resolver const& resolver, Listing listing) {
    auto listed_kind = [listing](mod_browser::EntryKind kind) {
        return kind == mod_browser::EntryKind::ResourcePack ||
               (listing == Listing::JavaGame &&
                (kind == mod_browser::EntryKind::Mod || kind == mod_browser::EntryKind::Shader));
    };
    std::vector<ListedFile> listed;
    auto text = base::read_whole_file(home / "mod-browser.json", base::k_record_file_limit);
    if (!text) {
        return listed;
    }
    auto entries = mod_browser::parse_installed(*text);
    if (!entries) {
        return listed;
    }
    for (auto const& entry : *entries) {
        if (entry.source != mod_browser::SourceId::Modrinth || !listed_kind(entry.kind)) continue;
        auto file = home / entry.file;
        if (!stays_inside(file, home)) continue;
        auto digest = base::file_digest_hex(base::DigestKind::Sha512, file);
        if (!digest || entry.checksum != "SHA-512:" + *digest) continue;
        auto found = resolver(entry);
        if (!found || found->sha512 != *digest || !found->sha1) continue;
        listed.push_back(
            {entry.file, found->url, *found->sha1, *found->sha512, found->size, entry.kind, entry.dependency});
    }
    return listed;
}

fs::path exports_folder() {
    return data_location::launcher_home() / "exports";
}

fs::path free_export_path(fs::path const& folder, std::string_view name, ExportFormat format) {
    std::string safe(name);
    for (auto& c : safe) {
        if (std::string_view("\"*/:<>?\\|").find(c) != std::string_view::npos) c = '-';
    }
    auto extension = extension_of(format);
    auto path = folder / fmt::format("{}.{}", safe, extension);
    struct stat info;
    for (int n = 2; ::stat(path.c_str(), &info) == 0; ++n) {
        path = folder / fmt::format("{} ({}).{}", safe, n, extension);
    }
    return path;
}

Result<std::string> find_world(fs::path const& home, std::string_view name, std::string_view text) {
    auto found = worlds::find_world(home, text);
    if (!found) return fail("{} has no world {}.", name, text);
    return found->folder;
}

Result<ExportReport> export_instance(ExportRequest const& request) {
    // A delete of the instance waits for the export, or the export for the delete and
    // then says the instance is gone: an archive never holds half a folder on its way
    // to the Trash.
    auto hold = TRY(instances::hold_instance_home(request.home));
    TRY(check_export_target(request));
    FileList files;
    std::vector<std::string> notes;
    for (auto name : k_root_files) {
        auto path = request.home / name;
        struct stat link;
        if (::lstat(path.c_str(), &link) != 0) continue;
        if (S_ISLNK(link.st_mode) && !stays_inside(path, request.home)) continue;
        struct stat info;
        if (::stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) continue;
        if (S_ISREG(info.st_mode)) {
            files.emplace_back(std::string(name), path);
        } else {
            notes.push_back(left_out(std::string(name)));
        }
    }
    for (auto folder : k_walked_folders) {
        collect_export_files(request.home, request.home / folder, {}, files, notes);
    }
    if (request.java) {
        collect_export_files(request.home, request.home / "mods", {}, files, notes);
    }
    for (auto const& world : request.worlds) {
        bool single = base::is_single_folder_name(world);
        auto folder = request.home / "saves" / world;
        if (!single || !is_plain_file(folder / "level.dat") || !stays_inside(folder, request.home)) {
            return fail("{} has no world {}.", request.name, world);
        }
        collect_export_files(request.home, folder, k_world_left_out, files, notes);
    }
    std::erase_if(files, [&](auto const& file) {
        return std::any_of(request.listed.begin(), request.listed.end(),
                           [&](ListedFile const& listed) { return listed.path == file.first; });
    });
    if (files.empty() && request.listed.empty()) {
        return fail(nothing_to_share(request));
    }
    auto parent = request.output.parent_path();
    if (!parent.empty()) {
        TRY(base::create_folders(parent));
    }
    // The temporary is this run's own name, taken exclusively: a file of the user's
    // beside the output, whatever its name, is never written over or removed. One that an
    // export killed part-way left for this output (its process gone), as big as the
    // archive was by then, goes now.
    auto output_name = request.output.filename().string();
    base::remove_stale_temporaries(parent.empty() ? fs::path(".") : parent, [&](std::string_view name) {
        return base::atomic_write_temporary(output_name, name);
    });
    auto temporary = parent / base::atomic_write_temporary_name(output_name);
    // The archive is written into this file itself, the one name a signal's handler has
    // to remove; registered before it is made, so no moment leaves it behind.
    base::RemovedOnSignal removed_when_ended(temporary);
    auto taken = base::create_new_file(temporary, 0644);
    if (!taken) {
        return fail("Could not export {}: {}", request.name, taken.error());
    }
    auto failed = [&](std::string const& why) {
        ::unlink(temporary.c_str());
        return fail("Could not export {}: {}", request.name, why);
    };
    if (auto archived = write_archive(std::move(*taken), temporary, request, files); !archived) {
        return failed(archived.error());
    }
    if (request.replace == Replace::Yes) {
        if (auto renamed = base::rename_file(temporary, request.output); !renamed) {
            return failed(renamed.error());
        }
    } else if (auto placed = base::rename_no_replace(temporary, request.output); !placed) {
        // The name is taken in the same step that finds it free, so a file that
        // appeared there while the archive was written is not replaced either.
        if (placed.error() == EEXIST) {
            ::unlink(temporary.c_str());
            return fail(already_there(request.output));
        }
        return failed(base::path_error(request.output, placed.error()));
    }
    return ExportReport{request.output, request.worlds, files.size(), request.listed.size(), std::move(notes)};
}

}  // namespace varneth::instance_export
