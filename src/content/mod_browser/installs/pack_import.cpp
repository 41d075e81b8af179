#include "content/mod_browser/installs/pack_import.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <fmt/core.h>

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>

#include "archives/zip_archive.hpp"
#include "base/files.hpp"
#include "base/text.hpp"
#include "content/mod_browser/mrpack_paths.hpp"
#include "game/instances/pack_archive_order.hpp"
#include "content/mod_browser/installs/import_kinds.hpp"
#include "mod_package/files/package_layout.hpp"
#include "services/i18n/i18n.hpp"

namespace varneth::mod_browser::installs {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

namespace {

// The most one entry may unpack to; a larger one is refused, never cut short.
constexpr std::uint64_t k_largest_entry = std::uint64_t{1} << 30;

// The staging folder; removed with what it holds when the import ends, straight away:
// it never held anything of the user's, so nothing of it goes to the Trash.
struct Staging {
    fs::path folder;
    ~Staging() {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
};

// A file staged for the home: the archive entry (or listed path) it came from, for the
// sentence of a failure, and where it waits.
struct StagedFile {
    std::string entry;
    fs::path staged;
};

std::optional<std::string> text_at(ordered_json const& object, char const* key) {
    auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

// A package under varneth-mods or varneth-native-mods goes through the package reader;
// one with WebAssembly or native code comes only from the registry, which reviews it.
Result<void> check_content_package(std::string const& relative, fs::path const& staged) {
    bool mod_folder = relative.starts_with("varneth-mods/") || relative.starts_with("varneth-native-mods/");
    if (!mod_folder || !relative.ends_with(".vmod")) {
        return {};
    }
    auto package = mod_package::files::check_package_layout(staged);
    if (!package) {
        return fail("{}: {}", relative, package.error());
    }
    if (package->manifest.wasm || package->manifest.native) {
        return fail("{} is a mod with code: install it from the registry", relative);
    }
    return {};
}

// The hidden staging folder inside the home, so that each file moves into place by a
// rename and nothing reads it as content meanwhile.
Result<void> make_staging(Staging const& staging) {
    std::error_code error;
    fs::remove_all(staging.folder, error);
    fs::create_directories(staging.folder, error);
    if (error) {
        return fail("{}: {}", staging.folder.string(), error.message());
    }
    return {};
}

std::string too_large_text(std::string const& name) {
    return i18n::tr_with("{name} is larger than 1 GiB: not imported.", {{"name", name}});
}

// Judged on the declared size before anything is written; the unpacking holds the
// entry to it.
Result<void> check_entry_cap(archives::ZipArchive const& archive, std::size_t position) {
    if (archive.declared_size(position) > k_largest_entry) {
        return fail(too_large_text(archive.name(position)));
    }
    return {};
}

// The entry unpacked into a new file at `staged`, in pieces: never held whole, refused
// past the cap or past the size the archive declares. A failure names the entry.
Result<void> unpack_entry(archives::ZipArchive const& archive, std::size_t position, fs::path const& staged) {
    auto const& name = archive.name(position);
    auto file = base::create_new_file(staged, 0644);
    if (!file) {
        return fail("{}: {}", name, file.error());
    }
    auto copied = archive.copy_to(position, k_largest_entry, file->get(), staged);
    if (copied) {
        if (::fsync(file->get()) == 0) return {};
        copied = tl::unexpected(archives::EntryError{archives::EntryFailure::Sink, base::path_error(staged, errno)});
    }
    std::error_code ignored;
    fs::remove(staged, ignored);
    switch (copied.error().kind) {
    case archives::EntryFailure::OverLimit:
        return fail(too_large_text(name));
    case archives::EntryFailure::OverDeclared:
        return fail(copied.error().message);
    default:
        return fail("{}: {}", name, copied.error().message);
    }
}

// Whether an entry is a symbolic link: its bytes are where it points, not a file.
bool is_link_entry(archives::ZipArchive const& archive, std::size_t position) {
    return S_ISLNK(archive.unix_mode(position));
}

std::string link_note(std::string const& name) {
    return i18n::tr_with("{name} is a link: not imported.", {{"name", name}});
}

// Why an entry that names a file of the home (`rest`: of a pack's override, the name
// less its folder) is not taken, as the sentence that names the entry (`name`, as the
// archive has it); nothing when the home takes it.
std::optional<std::string> refused_place_note(std::string const& name, std::string_view rest, AnyPath any_path) {
    if (rest == "mod-browser.json") {
        return i18n::tr_with("{name} would replace the launcher's list of what the browser installed: not imported.",
                             {{"name", name}});
    }
    if (!override_destination({}, rest, AnyPath::Yes)) {
        return i18n::tr_with("{name} is no plain path inside the game folder: not imported.", {{"name", name}});
    }
    if (!override_destination({}, rest, any_path)) {
        return i18n::tr_with("{name} is no file of a Varneth game folder: not imported.", {{"name", name}});
    }
    return std::nullopt;
}

// Why a pack's archive entry is not imported, as the sentence that names it; nothing
// for an override the home takes, and for the index and the folder entries, which hold
// no file of the game.
std::optional<std::string> left_out_note(std::string const& name, AnyPath any_path) {
    if (name == "modrinth.index.json" || name.ends_with('/')) return std::nullopt;
    for (std::string_view folder : {"overrides/", "client-overrides/"}) {
        if (name.starts_with(folder)) return refused_place_note(name, std::string_view(name).substr(folder.size()), any_path);
    }
    return i18n::tr_with("{name} is outside the pack's overrides: not imported.", {{"name", name}});
}

// Moves each staged file to its place in the home; called only once every file passed.
// A failure names the entry that stopped it.
Result<void> place_staged(fs::path const& home, std::map<std::string, StagedFile> const& placed) {
    std::error_code error;
    for (auto const& [relative, file] : placed) {
        auto target = home / relative;
        fs::create_directories(target.parent_path(), error);
        if (!error) fs::rename(file.staged, target, error);
        if (error) {
            return fail("{}: {}: {}", file.entry, target.string(), error.message());
        }
    }
    return {};
}

// A listed file as it came in: where it waits, the address that gave it.
struct Fetched {
    fs::path staged;
    std::string address;
};

// The listed file fetched from the first of its addresses that gives the file its
// digests name; the last address's failure when none does.
Result<Fetched> download_listed(ordered_json const& listed, downloads::SourceFile file, fs::path const& folder,
                                std::string const& path, FilePlace place, Progress const& progress) {
    std::vector<std::string> addresses;
    if (auto found = listed.find("downloads"); found != listed.end() && found->is_array()) {
        for (auto const& address : *found) {
            if (address.is_string()) addresses.push_back(address.get<std::string>());
        }
    }
    if (addresses.empty()) addresses.emplace_back();
    Result<fs::path> staged = fail("");
    for (auto const& address : addresses) {
        file.url = address;
        staged = downloads::download_verified(file, folder, [&](float fraction) {
            if (progress) progress(path, fraction, place);
        });
        if (staged) return Fetched{*staged, address};
    }
    return tl::unexpected(staged.error());
}

// A listed file placed in the home, for the browser's record of it: its path relative
// to the home and where it waits, the address it came from, the SHA-512 the index
// names and whether the index says it came in as another's dependency.
struct ListedArrival {
    std::string relative;
    fs::path staged;
    std::string address;
    std::string sha512;
    bool dependency = false;
};

std::string_view folder_of_kind(ProjectKind kind) {
    switch (kind) {
    case ProjectKind::Mod: return "mods";
    case ProjectKind::ResourcePack: return "resourcepacks";
    case ProjectKind::Shader: return "shaderpacks";
    case ProjectKind::Modpack:
    case ProjectKind::DataPack: break;
    }
    return {};
}

struct BrowserRecords {
    std::vector<Entry> entries;
    std::vector<std::string> notes;
};

// The entries the browser's own install would have written for the listed files that
// came from a version's download on Modrinth: the version's file by the digest the
// download was checked against, in the folder the browser keeps its kind in. A file
// Modrinth doesn't list there is the pack's own, as a file put in by hand is. Modrinth
// is asked for all the versions and projects at once; when it can't answer, the files
// stay and a note says the list won't show them.
BrowserRecords browser_records(std::vector<ListedArrival> const& arrivals) {
    BrowserRecords records;
    std::vector<std::string> version_ids;
    for (auto const& arrival : arrivals) {
        auto ids = sources::modrinth_file_ids(arrival.address);
        if (ids && std::find(version_ids.begin(), version_ids.end(), ids->version) == version_ids.end()) {
            version_ids.push_back(ids->version);
        }
    }
    if (version_ids.empty()) return records;
    auto unanswered = [&](std::string const& why) {
        records.notes.push_back(i18n::tr_with(
            "Modrinth didn't say which projects the pack's files come from, so the mod browser doesn't list them: {why}",
            {{"why", why}}));
        return records;
    };
    auto versions = sources::modrinth_versions(version_ids);
    if (!versions) return unanswered(versions.error());
    std::vector<std::string> project_ids;
    for (auto const& version : *versions) {
        if (std::find(project_ids.begin(), project_ids.end(), version.project_id) == project_ids.end()) {
            project_ids.push_back(version.project_id);
        }
    }
    auto projects = sources::modrinth_projects(project_ids);
    if (!projects) return unanswered(projects.error());
    for (auto const& arrival : arrivals) {
        auto ids = sources::modrinth_file_ids(arrival.address);
        if (!ids) continue;
        auto version = std::find_if(versions->begin(), versions->end(), [&](SourceVersion const& one) {
            return one.id == ids->version && one.project_id == ids->project;
        });
        if (version == versions->end()) continue;
        auto file = std::find_if(version->files.begin(), version->files.end(), [&](sources::SourceFile const& one) {
            return one.sha512 && base::equal_ignoring_ascii_case(*one.sha512, arrival.sha512);
        });
        auto project = std::find_if(projects->begin(), projects->end(),
                                    [&](SourceProject const& one) { return one.id == ids->project; });
        if (file == version->files.end() || project == projects->end()) continue;
        // Where the browser would have put it: right in its kind's folder.
        auto folder = folder_of_kind(project->kind);
        bool in_folder = !folder.empty() && fs::path(arrival.relative).parent_path() == folder;
        // The browser keeps one record of a project.
        bool recorded = std::any_of(records.entries.begin(), records.entries.end(),
                                    [&](Entry const& entry) { return entry.project == project->id; });
        if (!in_folder || recorded) continue;
        records.entries.push_back(installed_entry(*project, *version, *file, arrival.relative, arrival.dependency));
    }
    return records;
}

}  // namespace

Result<PackImportPlan> check_pack_archive(MrpackArchive const& pack, AnyPath any_path) {
    auto const& archive = *pack.archive;
    auto const& index = *pack.index;
    PackImportPlan plan;
    // Only whether a path is one a pack may write to is asked here, not where it lands.
    auto const place = fs::path();
    auto files = index.find("files");
    if (files != index.end() && files->is_array()) {
        for (auto const& listed : *files) {
            auto path = listed.is_object() ? text_at(listed, "path") : std::nullopt;
            if (!path) {
                return fail("modrinth.index.json: a listed file has no path");
            }
            if (auto env = listed.find("env"); env != listed.end() && env->is_object() &&
                                                text_at(*env, "client") == std::optional<std::string>("unsupported")) {
                plan.notes.push_back(i18n::tr_with("{path} is for servers only: not imported.", {{"path", *path}}));
                continue;
            }
            if (!override_destination(place, *path, any_path)) {
                return fail("{} isn't a place a pack may write to.", *path);
            }
            if (auto size = listed.find("fileSize"); size != listed.end() && size->is_number_unsigned()) {
                plan.total += std::min(size->get<std::uint64_t>(), downloads::k_largest_file);
            }
            plan.listed_files.push_back(&listed);
        }
    }
    for (auto position : instances::pack_entry_order(archive.names())) {
        auto const& name = archive.name(position);
        // An entry outside the places an instance keeps files (a climbing name, a
        // launcher file) is left out with a word, and the rest of the pack still comes in.
        if (auto note = left_out_note(name, any_path)) {
            plan.notes.push_back(std::move(*note));
            continue;
        }
        if (!instances::pack_override_target(name)) continue;
        if (is_link_entry(archive, position)) {
            plan.notes.push_back(link_note(name));
            continue;
        }
        TRY(check_entry_cap(archive, position));
        plan.entries.push_back(position);
    }
    TRY(archives::check_unpack(archive, plan.entries,
                               {.kind = archives::UnpackKind::Modpack, .shown = pack.path.filename().string()}));
    return plan;
}

Result<ArchiveImport> import_pack_archive(MrpackArchive const& pack, PackImportPlan const& plan, fs::path const& home,
                                          Progress const& progress) {
    auto const& archive = pack.archive;
    auto const& listed_files = plan.listed_files;
    auto const& entries = plan.entries;
    // The plan passed every check but the room, which is asked of the home it goes to.
    TRY(archives::check_unpack(*archive, entries,
                               {.kind = archives::UnpackKind::Modpack, .shown = pack.path.filename().string(),
                                .folder = home, .also_written = plan.total}));
    Staging staging{home / fmt::format(".pack-import.{}", ::getpid())};
    ArchiveImport result;
    // Relative target in the home to its staged file; a later copy of a path wins.
    std::map<std::string, StagedFile> placed;
    result.notes = plan.notes;
    TRY(make_staging(staging));

    std::vector<ListedArrival> arrivals;
    for (std::size_t index = 0; index < listed_files.size(); ++index) {
        auto const* listed = listed_files[index];
        auto path = *text_at(*listed, "path");
        downloads::SourceFile file;
        file.filename = fs::path(path).filename().string();
        if (auto hashes = listed->find("hashes"); hashes != listed->end() && hashes->is_object()) {
            file.sha512 = text_at(*hashes, "sha512");
            file.sha1 = text_at(*hashes, "sha1");
        }
        if (auto size = listed->find("fileSize"); size != listed->end() && size->is_number_unsigned()) {
            file.size = size->get<std::uint64_t>();
        }
        auto folder = staging.folder / "listed" / fs::path(path).parent_path();
        auto fetched = download_listed(*listed, file, folder, path, {index, listed_files.size()}, progress);
        if (!fetched) {
            return fail("{}: {}", path, fetched.error());
        }
        auto relative = (fs::path(path).parent_path() / fetched->staged.filename()).generic_string();
        TRY(check_content_package(relative, fetched->staged));
        placed[relative] = StagedFile{path, fetched->staged};
        auto dependency = listed->find("dependency");
        arrivals.push_back({relative, fetched->staged, fetched->address, file.sha512.value_or(""),
                            dependency != listed->end() && dependency->is_boolean() && dependency->get<bool>()});
    }

    auto overrides = staging.folder / "overrides";
    TRY(base::create_folders(overrides));
    for (auto position : entries) {
        auto const& name = archive->name(position);
        auto target = instances::pack_override_target(name);
        auto staged = overrides / std::to_string(position);
        TRY(unpack_entry(*archive, position, staged));
        TRY(check_content_package(target->text(), staged));
        placed[target->text()] = StagedFile{name, staged};
    }

    // A listed file an override took the place of is the pack's own, not the download.
    std::erase_if(arrivals, [&](ListedArrival const& arrival) {
        return placed.at(arrival.relative).staged != arrival.staged;
    });
    auto records = browser_records(arrivals);
    result.notes.insert(result.notes.end(), records.notes.begin(), records.notes.end());

    // Only now that every file passed does anything in the home change.
    TRY(place_staged(home, placed));
    // The pack's own `mod-browser.json` is never taken: this one says what came from
    // where, so the browser updates, removes and exports the files as its own.
    if (!records.entries.empty()) TRY(write_installed(home, records.entries));
    result.files = placed.size();
    return result;
}

Result<ArchiveImport> import_instance_archive(fs::path const& archive_path, fs::path const& home) {
    auto archive = TRY(mod_browser::installs::open_pack_archive(archive_path));
    Staging staging{home / fmt::format(".instance-import.{}", ::getpid())};
    ArchiveImport result;
    std::vector<std::size_t> entries;
    for (std::size_t position = 0; position < archive->size(); ++position) {
        auto const& name = archive->name(position);
        if (!shared_instance_entry_target(home, name, TakeEvery::No)) {
            // A folder entry holds no file; any other entry left out is told.
            auto note = name.ends_with('/') ? std::nullopt : refused_place_note(name, name, AnyPath::No);
            if (note) result.notes.push_back(std::move(*note));
            continue;
        }
        // A link's bytes are where it points, not a file of the game folder.
        if (is_link_entry(*archive, position)) {
            result.notes.push_back(link_note(name));
            continue;
        }
        TRY(check_entry_cap(*archive, position));
        entries.push_back(position);
    }
    TRY(archives::check_unpack(
        *archive, entries,
        {.kind = archives::UnpackKind::Instance, .shown = archive_path.filename().string(), .folder = home}));
    TRY(make_staging(staging));
    std::map<std::string, StagedFile> placed;
    for (auto position : entries) {
        auto const& name = archive->name(position);
        auto staged = staging.folder / std::to_string(position);
        TRY(unpack_entry(*archive, position, staged));
        TRY(check_content_package(name, staged));
        placed[name] = StagedFile{name, staged};
    }
    TRY(place_staged(home, placed));
    result.files = placed.size();
    return result;
}

}  // namespace varneth::mod_browser::installs
