#include "content/mod_browser/installs/pack_import.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <fmt/core.h>

#include <map>
#include <nlohmann/json.hpp>

#include "archives/zip_archive.hpp"
#include "base/files.hpp"
#include "content/mod_browser/mrpack_index.hpp"
#include "content/mod_browser/mrpack_paths.hpp"
#include "game/instances/pack_archive_order.hpp"
#include "game/minecraft/import_kinds.hpp"
#include "mod_package/files/package_layout.hpp"
#include "services/i18n/i18n.hpp"

namespace varneth::mod_browser::installs {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

namespace {

constexpr std::uint64_t k_largest_entry = std::uint64_t{1} << 30;

// The staging folder; removed with what it holds when the import ends.
struct Staging {
    fs::path folder;
    ~Staging() {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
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

// Moves each staged file to its place in the home; called only once every file passed.
Result<void> place_staged(fs::path const& home, std::map<std::string, fs::path> const& placed) {
    std::error_code error;
    for (auto const& [relative, staged] : placed) {
        auto target = home / relative;
        fs::create_directories(target.parent_path(), error);
        if (error) {
            return fail("{}: {}", target.parent_path().string(), error.message());
        }
        fs::rename(staged, target, error);
        if (error) {
            return fail("{}: {}", target.string(), error.message());
        }
    }
    return {};
}

}  // namespace

Result<std::size_t> import_pack_archive(fs::path const& archive_path, fs::path const& home, Progress const& progress,
                                        AnyPath any_path) {
    auto archive = TRY(archives::ZipArchive::open(archive_path));
    auto index = TRY(read_mrpack_index(*archive));
    Staging staging{home / fmt::format(".pack-import.{}", ::getpid())};
    TRY(make_staging(staging));
    std::error_code error;
    // Relative target in the home to its staged file; a later copy of a path wins.
    std::map<std::string, fs::path> placed;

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
            if (!override_destination(home, *path, any_path)) {
                return fail("{} isn't a place a pack may write to.", *path);
            }
            downloads::SourceFile file;
            file.filename = fs::path(*path).filename().string();
            if (auto found = listed.find("downloads"); found != listed.end() && found->is_array() && !found->empty() &&
                                                        (*found)[0].is_string()) {
                file.url = (*found)[0].get<std::string>();
            }
            if (auto hashes = listed.find("hashes"); hashes != listed.end() && hashes->is_object()) {
                file.sha512 = text_at(*hashes, "sha512");
                file.sha1 = text_at(*hashes, "sha1");
            }
            if (auto size = listed.find("fileSize"); size != listed.end() && size->is_number_unsigned()) {
                file.size = size->get<std::uint64_t>();
            }
            auto folder = staging.folder / "listed" / fs::path(*path).parent_path();
            auto staged = downloads::download_verified(file, folder, [&](float fraction) {
                if (progress) progress(*path, fraction);
            });
            if (!staged) {
                return fail("{}: {}", *path, staged.error());
            }
            auto relative = (fs::path(*path).parent_path() / staged->filename()).generic_string();
            TRY(check_content_package(relative, *staged));
            placed[relative] = *staged;
        }
    }

    auto order = instances::pack_entry_order(archive->names());
    for (auto position : order) {
        auto const& name = archive->name(position);
        auto target = instances::pack_override_target(name);
        if (!target) continue;
        if (!override_destination(home, target->text(), any_path)) {
            return fail("{} isn't a place a pack may write to.", name);
        }
        auto bytes = archive->read(position, k_largest_entry);
        if (!bytes) {
            return fail("{}: {}", name, bytes.error());
        }
        auto staged = staging.folder / "overrides" / std::to_string(position);
        fs::create_directories(staged.parent_path(), error);
        TRY(base::write_file_atomic(staged, *bytes));
        TRY(check_content_package(target->text(), staged));
        placed[target->text()] = staged;
    }

    // Only now that every file passed does anything in the home change.
    TRY(place_staged(home, placed));
    return placed.size();
}

Result<std::size_t> import_instance_archive(fs::path const& archive_path, fs::path const& home) {
    auto archive = TRY(minecraft::open_pack_archive(archive_path));
    Staging staging{home / fmt::format(".instance-import.{}", ::getpid())};
    TRY(make_staging(staging));
    std::map<std::string, fs::path> placed;
    for (std::size_t position = 0; position < archive->size(); ++position) {
        auto const& name = archive->name(position);
        if (!minecraft::shared_instance_entry_target(home, name, minecraft::TakeEvery::No)) continue;
        // A link's bytes are where it points, not a file of the game folder.
        if (S_ISLNK(archive->unix_mode(position))) continue;
        // A read stops at its limit, so a larger entry would land cut short.
        if (archive->declared_size(position) > k_largest_entry) {
            return fail(i18n::tr_with("{name} is larger than 1 GiB: not imported.", {{"name", name}}));
        }
        auto bytes = archive->read(position, k_largest_entry);
        if (!bytes) {
            return fail("{}: {}", name, bytes.error());
        }
        auto staged = staging.folder / std::to_string(position);
        TRY(base::write_file_atomic(staged, *bytes));
        TRY(check_content_package(name, staged));
        placed[name] = staged;
    }
    TRY(place_staged(home, placed));
    return placed.size();
}

}  // namespace varneth::mod_browser::installs
