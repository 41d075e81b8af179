/*
 * Settles where native builds are kept, which address the SDK comes from, and what is known of
 * each built library. Library facts come from a small JSON file beside the library, but the digest
 * is computed afresh from the library itself. Wrong settings and unreadable records come back as
 * errors, not exceptions to catch.
 */
#include "content/native_mods/native_folders.hpp"
#include "base/env.hpp"

#include <sys/stat.h>

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "base/digest.hpp"
#include "base/files.hpp"
#include "base/json_record.hpp"
#include "base/text.hpp"
#include "content/native_mods/build_log.hpp"
#include "game/versions/installed_versions.hpp"
#include "services/i18n/i18n.hpp"

namespace varneth::native_mods {

namespace fs = std::filesystem;

namespace {

// The release downloads of Varneth's own repository on the code host.
constexpr std::string_view k_default_sdk_base = "https://github.com/varneth-labs/varneth/releases/download";

}  // namespace

// Client builds share the folder of the installed versions, while server builds are kept apart
// from them.
fs::path native_builds_dir(BuildKind kind, std::string_view name) {
    if (kind == BuildKind::Client) {
        return versions::version_dir(name);
    }
    return native_folder() / "server-builds" / std::string(name);
}

std::string build_binary_name(BuildKind kind) {
    return kind == BuildKind::Server ? "varneth-engine" : "varneth-client";
}

Result<std::string> sdk_base_url() {
    auto value = base::env_value("VARNETH_SDK_BASE");
    if (!value) {
        // An unset variable gives the built-in address; a variable that is set but empty fails the
        // check below.
        return std::string(k_default_sdk_base);
    }
    std::string_view text(*value);
    // The variable names an address only: a mistyped one is told, never read as a folder of SDK files.
    if (!base::is_valid_utf8(text) || !(text.starts_with("https://") || text.starts_with("http://"))) {
        return fail("VARNETH_SDK_BASE must be an http or https address, not {}.", base::utf8_lossy(text));
    }
    // Removes all slashes at the end, so an address ending in two loses both and a caller can add
    // its own.
    while (text.ends_with('/')) {
        text.remove_suffix(1);
    }
    return std::string(text);
}

std::string move_build_failure(fs::path const& staging, fs::path const& target, std::error_code error) {
    // The cleanup gets its own error code, so a failed removal can't replace the reason of the
    // move, which is the one told.
    std::error_code ignored;
    fs::remove_all(staging, ignored);
    return i18n::tr_with("Could not move the build to {path}: {error}",
                         {{"path", target.string()}, {"error", error.message()}});
}

// Only the last extension is exchanged: "libdemo.so" gives "libdemo.identity.json", and
// "libdemo.so.1" gives "libdemo.so.identity.json".
fs::path identity_file_of(fs::path const& library) {
    fs::path file = library;
    if (library.has_extension()) {
        return file.replace_extension("identity.json");
    }
    return file += ".identity.json";
}

// One bad identity file or unreadable library fails the whole call; no partial list is returned.
Result<std::vector<Library>> read_library_identities(std::span<fs::path const> libraries) {
    std::vector<Library> ordinary;
    // Collected apart so that patches end up last, each group in its given order: patch a,
    // ordinary b, patch c become b, a, c.
    std::vector<Library> patches;
    for (auto const& path : libraries) {
        fs::path identity = identity_file_of(path);
        struct stat info {};
        // A library with no identity file beside it is left out without an error.
        if (::stat(identity.c_str(), &info) != 0) {
            continue;
        }
        auto text = TRY(base::read_whole_file(identity));
        auto value = TRY(base::parse_json(text));
        auto record = TRY(base::RecordReader::open(value, {"file", "sha256", "kind", "mod", "identity"},
                                                   {.description = "struct Library"}));
        Library library{.file = TRY(record.required<std::string>("file")),
                        .sha256 = TRY(record.required<std::string>("sha256")),
                        .kind = TRY(record.required<std::string>("kind")),
                        .mod = TRY(record.required<std::string>("mod")),
                        .identity = TRY(record.required<std::string>("identity"))};
        // What the identity file holds is replaced by the library's own digest.
        library.sha256 = TRY(base::file_digest_hex(base::DigestKind::Sha256, path));
        (library.kind == "patch" ? patches : ordinary).push_back(std::move(library));
    }
    ordinary.insert(ordinary.end(), patches.begin(), patches.end());
    return ordinary;
}

// Id and version must both be texts, or there is no reference at all. A missing or non-text sha256
// only leaves that field empty.
std::optional<ModRef> built_mod_ref(nlohmann::ordered_json const& value) {
    if (!value.is_object()) {
        return std::nullopt;
    }
    auto id = value.find("id");
    auto version = value.find("version");
    if (id == value.end() || version == value.end() || !id->is_string() || !version->is_string()) {
        return std::nullopt;
    }
    ModRef ref{id->get<std::string>(), version->get<std::string>(), std::nullopt};
    if (auto sha = value.find("sha256"); sha != value.end() && sha->is_string()) {
        ref.sha256 = sha->get<std::string>();
    }
    return ref;
}

}  // namespace varneth::native_mods
