/*
 * Turns a pinned Minecraft version into lists of artifacts and has them downloaded. The version
 * file is fetched first and read back from disk; it yields the main list (client jar, libraries,
 * logging configuration) and the asset index, which in turn yields the list of sound files. The
 * two lists differ in weight: a failure in the main list fails the whole call, while missing
 * sounds only turn the result into false with a reported line. JSON is read through at(), which
 * gives null for whatever is absent, so each caller decides whether a gap matters.
 */
#include "services/downloads/version_files.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>

#include "base/files.hpp"
#include "base/json_record.hpp"
#include "base/relative_path.hpp"
#include "base/text.hpp"
#include "services/endpoints/endpoints.hpp"

namespace varneth::downloads {

namespace {

using Json = nlohmann::ordered_json;
using downloads::safe_version_path;
using downloads::version_string_field;

// One null that lives as long as the program, so at() can return a reference even when there is
// nothing to refer to.
Json const& null_json() {
    static Json const s_null;
    return s_null;
}

// A key of an object; null when absent or when the value is no object.
Json const& at(Json const& value, std::string_view key) {
    // A null is no object either, so nested calls such as at(at(version, "downloads"), "client")
    // give null whichever step is missing. The result points into `value`, which must outlive it.
    if (!value.is_object()) {
        return null_json();
    }
    auto found = value.find(std::string(key));
    return found == value.end() ? null_json() : *found;
}

// A missing, negative or non-integer size counts as unknown rather than as an error; such a file
// is then checked by its SHA-1 alone and streamed whole.
std::optional<std::uint64_t> size_of(Json const& entry) {
    Json const& size = at(entry, "size");
    if (size.is_number_unsigned()) {
        return size.get<std::uint64_t>();
    }
    if (size.is_number_integer() && size.get<std::int64_t>() >= 0) {
        return static_cast<std::uint64_t>(size.get<std::int64_t>());
    }
    return std::nullopt;
}

// Turns the null that at() gives for an absent key into a null pointer, the form in which
// version_string_field takes its object.
Json const* object_or_null(Json const& value) {
    return value.is_null() ? nullptr : &value;
}

bool library_allowed(Json const& library, std::string const& os_name) {
    Json const& rules = at(library, "rules");
    if (!rules.is_array()) {
        return true;
    }
    // Read from the end, so the last rule that fits the system decides. With "allow" for all
    // followed by "disallow" for osx, linux skips the second rule and is allowed, while osx stops
    // at it and is refused. A rule without a system name fits every system, and a list in which
    // none fits refuses the library.
    for (auto rule = rules.rbegin(); rule != rules.rend(); ++rule) {
        Json const& name = at(at(*rule, "os"), "name");
        if (name.is_string() && name.get<std::string>() != os_name) {
            continue;
        }
        Json const& action = at(*rule, "action");
        return action.is_string() && action.get<std::string>() == "allow";
    }
    return false;
}

Result<Artifact> library_artifact(Json const& entry, fs::path const& game_folder) {
    Json const* object = object_or_null(entry);
    Artifact artifact;
    artifact.url = TRY(version_string_field(object, "url"));
    artifact.sha1 = TRY(version_string_field(object, "sha1"));
    artifact.size = size_of(entry);
    // The path must pass safe_version_path before the join, because joining an absolute path with
    // / would discard the game folder.
    std::string path = TRY(safe_version_path(TRY(version_string_field(object, "path"))));
    artifact.path = game_folder / "libraries" / path;
    return artifact;
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
    // The search goes on behind the inserted text, so a replacement that contains `from` is not
    // replaced again. `from` must not be empty, as an empty text is found everywhere.
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

bool is_asset_hash(std::string_view hash) {
    return hash.size() == 40 && std::all_of(hash.begin(), hash.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
           });
}

}  // namespace

VersionHosts mojang_hosts() {
    return VersionHosts{endpoints::endpoint(endpoints::Endpoint::MojangMetadata),
                        endpoints::endpoint(endpoints::Endpoint::MojangResources)};
}

Result<Json> read_json_file(fs::path const& path) {
    auto text = base::read_whole_file(path);
    if (!text) {
        return fail(text.error());
    }
    base::JsonReadOptions options;
    // When a key is repeated in one object, its last value counts instead of the file being
    // refused.
    options.duplicate_keys = base::DuplicateKeys::LastWins;
    auto value = base::parse_json(*text, options);
    if (!value) {
        return fail("{}: {}", path.string(), value.error());
    }
    return std::move(*value);
}

Result<std::vector<Artifact>> asset_object_downloads(fs::path const& index_path, fs::path const& game_folder,
                                                     std::string const& resources_host) {
    Json index = TRY(read_json_file(index_path));
    Json const& objects = at(index, "objects");
    if (!objects.is_object()) {
        return fail("The asset index has no objects");
    }
    // Several names in the index may share one hash. Each hash is fetched once, and the last size
    // given for it is kept.
    std::map<std::string, std::uint64_t> sizes;
    std::vector<std::string> hashes;
    for (auto const& [name, object] : objects.items()) {
        Json const& hash = at(object, "hash");
        if (!hash.is_string()) {
            continue;
        }
        hashes.push_back(hash.get<std::string>());
        if (auto size = size_of(object)) {
            sizes[hashes.back()] = *size;
        }
    }
    // unique() removes only equal neighbours, so the sort must come first: b, a, b becomes a, b, b
    // and then a, b.
    std::sort(hashes.begin(), hashes.end());
    hashes.erase(std::unique(hashes.begin(), hashes.end()), hashes.end());
    std::vector<Artifact> artifacts;
    artifacts.reserve(hashes.size());
    for (std::string const& hash : hashes) {
        // Checked before the hash becomes part of a URL and a path; one bad hash fails the whole
        // list. A hash starting with "ab" goes into the folder "ab" on both sides.
        if (!is_asset_hash(hash)) {
            return fail("Bad asset hash {} in the asset index", base::quoted_text(hash));
        }
        // The hash is used as the index writes it: the game looks its objects up by
        // that very text.
        std::string prefix = hash.substr(0, 2);
        Artifact artifact;
        artifact.url = fmt::format("{}/{}/{}", resources_host, prefix, hash);
        artifact.path = game_folder / "assets" / "objects" / prefix / hash;
        artifact.sha1 = hash;
        if (auto found = sizes.find(hash); found != sizes.end()) {
            artifact.size = found->second;
        }
        artifacts.push_back(std::move(artifact));
    }
    return artifacts;
}

Result<bool> download_version_files(downloads::MinecraftPin const& pin, fs::path const& game_folder,
                                    std::string const& os_name, downloads::FetchFn const& fetch,
                                    std::atomic<bool> const& cancel, downloads::LineFn const& report) {
    DownloadContext context = TRY(download_context());
    return download_version_files_with(context, mojang_hosts(), pin, game_folder, os_name, fetch, cancel, report);
}

// True means everything is in place, false that the game is there but not all the sounds; an error
// means that the game is incomplete or the run was cancelled.
Result<bool> download_version_files_with(DownloadContext const& shared, VersionHosts const& hosts,
                                         downloads::MinecraftPin const& pin, fs::path const& game_folder,
                                         std::string const& os_name, downloads::FetchFn const& fetch,
                                         std::atomic<bool> const& cancel, downloads::LineFn const& report,
                                         LibraryRule const& library_rule) {
    auto say = [&](std::string const& line) {
        if (report) {
            report(line);
        }
    };
    // The version names folders and files: it must be one plain name.
    if (!base::is_single_folder_name(pin.version)) {
        return fail("Unsafe path {} in the version file", base::quoted_text(pin.version));
    }
    TRY(safe_version_path(pin.version));
    DownloadContext context = with_fresh_progress(shared);

    fs::path version_folder = game_folder / "versions" / pin.version;
    fs::path version_path = version_folder / (pin.version + ".json");
    TRY(downloads::fetch_mojang_version_file(hosts.metadata, pin, version_path, fetch, report));
    // The references and pointers taken below point into this value, so it must stay alive and
    // unchanged until the lists are built.
    Json version = TRY(read_json_file(version_path));

    std::vector<Artifact> main;
    Json const& client = at(at(version, "downloads"), "client");
    Artifact client_jar;
    // A SHA-1 in the pin takes precedence over the one in the version file, which is then not even
    // read.
    client_jar.sha1 = pin.client_sha1.empty() ? TRY(version_string_field(object_or_null(client), "sha1")) : pin.client_sha1;
    client_jar.url = TRY(version_string_field(object_or_null(client), "url"));
    client_jar.size = size_of(client);
    client_jar.path = version_folder / (pin.version + ".jar");
    main.push_back(std::move(client_jar));

    Json const& libraries = at(version, "libraries");
    if (!libraries.is_array()) {
        return fail("The version file has no libraries");
    }
    std::size_t library_count = 0;
    for (Json const& library : libraries) {
        // A given library_rule replaces the built-in rules check; the two are not combined.
        if (library_rule ? !library_rule(library, os_name) : !library_allowed(library, os_name)) {
            continue;
        }
        Json const* native = nullptr;
        bool has_native = false;
        // The entry names a classifier for this system: "natives-windows-${arch}" becomes
        // "natives-windows-64". When that classifier is not listed, `native` points at the shared
        // null, hence the is_null tests below.
        if (Json const& key = at(at(library, "natives"), os_name); key.is_string()) {
            std::string classifier = key.get<std::string>();
            replace_all(classifier, "${arch}", "64");
            has_native = true;
            native = &at(at(at(library, "downloads"), "classifiers"), classifier);
        }
        Json const& artifact_entry = at(at(library, "downloads"), "artifact");
        // A library without a main file may still have a native one; with neither, there is
        // nothing to fetch and it is passed over without an error.
        if (artifact_entry.is_null()) {
            if (!has_native || native->is_null()) {
                continue;
            }
            main.push_back(TRY(library_artifact(*native, game_folder)));
            ++library_count;
            continue;
        }
        main.push_back(TRY(library_artifact(artifact_entry, game_folder)));
        // This counts files, not libraries: one with both a main and a native file adds two.
        ++library_count;
        if (has_native && !native->is_null()) {
            main.push_back(TRY(library_artifact(*native, game_folder)));
            ++library_count;
        }
    }

    Json const& logging = at(at(at(version, "logging"), "client"), "file");
    // The logging configuration is optional, but one that is present must be complete, since a
    // missing field fails the call.
    if (!logging.is_null()) {
        Json const* object = object_or_null(logging);
        Artifact config;
        config.url = TRY(version_string_field(object, "url"));
        config.sha1 = TRY(version_string_field(object, "sha1"));
        config.size = size_of(logging);
        std::string id = TRY(safe_version_path(TRY(version_string_field(object, "id"))));
        config.path = game_folder / "assets" / "log_configs" / id;
        main.push_back(std::move(config));
    }
    say(fmt::format("Downloading Minecraft {} from Mojang: the game and {} libraries", pin.version, library_count));

    Json const* asset_entry = object_or_null(at(version, "assetIndex"));
    Artifact asset_index;
    asset_index.url = TRY(version_string_field(asset_entry, "url"));
    asset_index.sha1 = TRY(version_string_field(asset_entry, "sha1"));
    // The pointer is null when the version file has no assetIndex, so it is tested before use.
    asset_index.size = asset_entry ? size_of(*asset_entry) : std::nullopt;
    std::string index_name = TRY(safe_version_path(TRY(version_string_field(asset_entry, "id")) + ".json"));
    asset_index.path = game_folder / "assets" / "indexes" / index_name;

    // Inside this lambda TRY returns from the lambda only, so a failed asset index ends up in
    // `assets` instead of ending the whole call. The index must be on disk before
    // asset_object_downloads reads it.
    Result<std::vector<Artifact>> assets = [&]() -> Result<std::vector<Artifact>> {
        TRY(download_artifact(context, asset_index, cancel));
        return asset_object_downloads(asset_index.path, game_folder, hosts.resources);
    }();
    if (!assets) {
        // A cancelled run is told apart by its text and must end here; otherwise the main files
        // would still be started.
        if (assets.error() == kCancelledText) {
            return fail(assets.error());
        }
        // Without an index the game itself is still fetched, and a failure there outranks the one
        // about the sounds.
        TRY(download_artifacts(context, main, cancel, report));
        say(fmt::format("The sounds could not all be downloaded: {}", assets.error()));
        return false;
    }
    say(fmt::format("Downloading the sounds ({} files)", assets->size()));
    // TRY passes on an error of the call itself; the value that remains is the failure of the
    // sounds, if there was one.
    auto sounds_error = TRY(download_main_and_extra(context, main, *assets, cancel, report));
    if (sounds_error) {
        // Cancelling during the sounds is an error too, so that the caller does not take it for a
        // game that merely lacks sounds.
        if (*sounds_error == kCancelledText) {
            return fail(*sounds_error);
        }
        say(fmt::format("The sounds could not all be downloaded: {}", *sounds_error));
        return false;
    }
    return true;
}

}  // namespace varneth::downloads
