#include "content/mod_browser/installs/pack_import.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <fmt/core.h>

#include <map>
#include <nlohmann/json.hpp>

#include "archives/zip_archive.hpp"
#include "base/files.hpp"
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

// The listed file fetched from the first of its addresses that gives the file its
// digests name; the last address's failure when none does.
Result<fs::path> download_listed(ordered_json const& listed, downloads::SourceFile file, fs::path const& folder,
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
        if (staged) break;
    }
    return staged;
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
        auto target = instances::pack_override_target(name);
        // An override outside the places an instance keeps files (a climbing name, a
        // launcher file) is left out, and the rest of the pack still comes in.
        if (!target || !override_destination(place, target->text(), any_path)) continue;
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
        auto staged = download_listed(*listed, file, folder, path, {index, listed_files.size()}, progress);
        if (!staged) {
            return fail("{}: {}", path, staged.error());
        }
        auto relative = (fs::path(path).parent_path() / staged->filename()).generic_string();
        TRY(check_content_package(relative, *staged));
        placed[relative] = StagedFile{path, *staged};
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

    // Only now that every file passed does anything in the home change.
    TRY(place_staged(home, placed));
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
        if (!mod_browser::installs::shared_instance_entry_target(home, name, mod_browser::installs::TakeEvery::No)) continue;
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
