/*
 * Gets the pinned server jar into the local folder and takes it apart. `prepare_server_jar` picks
 * the source and has `pin_copy` check and place it; `unpack_server_bundle` then reads the two
 * lists inside the jar and writes the game jar and libraries they name, checking each against its
 * listed digest. Failures come back as results whose text is meant for the user.
 */
#include "prepare/server_bundle.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "base/env.hpp"
#include "base/relative_path.hpp"
#include "base/text.hpp"
#include "prepare/discovery.hpp"
#include "prepare/files.hpp"
#include "prepare/libraries.hpp"
#include "prepare/pool.hpp"
#include "prepare/staging.hpp"

namespace varneth::prepare {

namespace {

// Where the user finds the current release's server jar.
constexpr std::string_view k_server_download_page = "https://www.minecraft.net/en-us/download/server";

std::string server_jar_hint(std::string_view version) {
    return fmt::format(
        "Varneth does not download the game: download the {0} server jar yourself ({1} while {0} is the current "
        "release, otherwise the downloads.server.url in your launcher's versions/{0}/{0}.json), then pass "
        "--server-jar PATH or set VARNETH_SERVER_JAR.",
        version, k_server_download_page);
}

bool has_entry(Jar const& jar, std::string_view name) {
    auto const& names = jar_entry_names(jar);
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Empty fields are kept: "a\t\tb" gives three parts and a line without tabs gives one, so the
// caller can count on the number of parts. The parts are views into `line` and must not outlive
// its text.
std::vector<std::string_view> split_tabs(std::string_view line) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        auto end = line.find('\t', start);
        parts.push_back(line.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) {
            return parts;
        }
        start = end + 1;
    }
}

}  // namespace

// Stages the source against its digest and moves it into place with `commit`. The source is looked
// at only after a failure, to swap a low-level error for "Missing ..." with the hint; if the file
// is there, the first error stands. Trimming removes the space left behind by an empty hint.
Result<fs::path> pin_copy(fs::path const& target, fs::path const& source, std::string_view expected,
                          std::string_view algorithm, std::string_view hint) {
    auto staged = stage_file(source, target, expected, algorithm);
    Result<fs::path> copied = staged ? std::move(*staged).commit() : Result<fs::path>(tl::unexpected(staged.error()));
    if (copied) {
        return copied;
    }
    std::error_code error;
    if (!fs::is_regular_file(source, error)) {
        return fail(std::string(base::trim_white_space(fmt::format("Missing {}. {}", source.string(), hint))));
    }
    return copied;
}

// Order of choice: the explicit jar, then VARNETH_SERVER_JAR, then the copy kept from before. A
// jar the user named is final: if it is missing or has the wrong digest the call fails and does
// not fall back on the kept copy.
Result<std::optional<fs::path>> prepare_server_jar(ResearchLock const& lock,
                                                   std::optional<fs::path> const& explicit_jar,
                                                   MissingServerJar missing) {
    fs::path target = lock.local / "jars/server.jar";
    auto expected = TRY(minecraft_pin(lock, "server_sha1"));
    auto hint = server_jar_hint(lock.version);
    std::optional<fs::path> source = explicit_jar;
    if (!source) {
        if (auto variable = base::env_raw("VARNETH_SERVER_JAR")) {
            source = fs::path(*variable);
        }
    }
    if (source) {
        return std::optional<fs::path>(TRY(pin_copy(target, expand_home(source->string()), expected, "sha1", hint)));
    }
    std::error_code error;
    // The kept copy is hashed again on every such call; one that no longer matches the pin is
    // treated as if it were absent.
    if (fs::exists(target, error) && TRY(hash_file(target, "sha1")) == expected) {
        return std::optional<fs::path>(target);
    }
    if (missing == MissingServerJar::Accepted) {
        // An empty optional tells the caller that there is no jar and that this is no error.
        return std::optional<fs::path>();
    }
    return fail("No {} server jar. {}", lock.version, hint);
}

// Reads a list of tab-separated lines, skipping blank ones. One bad line fails the whole list, so
// callers never work from half of it.
Result<std::vector<BundleEntry>> read_bundle_list(Jar const& jar, std::string_view entry) {
    auto text = TRY(read_jar_text(jar, entry));
    std::vector<BundleEntry> entries;
    for (auto line : python_splitlines(text)) {
        if (base::trim_white_space(line).empty()) {
            continue;
        }
        auto parts = split_tabs(line);
        if (parts.size() != 3) {
            return fail("Malformed line in {}", entry);
        }
        auto relative = safe_relative_path(parts[2]);
        if (!relative) {
            return fail("Unsafe bundled path: {}", parts[2]);
        }
        // The path is kept twice: as written, to name the entry in the jar, and in its checked
        // relative form, to build the target on disk.
        entries.push_back(
            {std::string(parts[0]), std::string(parts[1]), std::string(parts[2]), fs::path(relative->text())});
    }
    return entries;
}

// The digest is compared before anything is created, so a mismatch leaves the target and its
// folders as they were. The whole entry is held in memory meanwhile.
Result<void> extract_bundle_entry(Jar const& jar, std::string_view entry, fs::path const& target,
                                  std::string_view expected_sha256) {
    auto bytes = TRY(read_jar_entry(jar, entry));
    if (sha256_hex(bytes) != expected_sha256) {
        return fail("Bundled artifact checksum mismatch: {}", entry);
    }
    std::error_code error;
    fs::create_directories(target.parent_path(), error);
    if (error) {
        return fail(error.message());
    }
    return write_file(target, bytes);
}

Result<ServerBundle> unpack_server_bundle(fs::path const& local, fs::path const& server_jar,
                                          std::string_view version) {
    auto jar = TRY(open_jar(server_jar));
    // A jar without this list is not a bundle: it is the game itself and is returned in place,
    // with no libraries.
    if (!has_entry(jar, "META-INF/versions.list")) {
        return ServerBundle{server_jar, {}};
    }
    auto versions = TRY(read_bundle_list(jar, "META-INF/versions.list"));
    if (versions.size() != 1 || versions[0].id != version) {
        return fail("Expected one bundled server matching the pinned version");
    }
    fs::path game = local / "jars/server-game.jar";
    // A listed path of 1.21/server-1.21.jar is read from META-INF/versions/1.21/server-1.21.jar,
    // but the target name is fixed, so another version overwrites it.
    TRY(extract_bundle_entry(jar, fmt::format("META-INF/versions/{}", versions[0].path), game, versions[0].digest));
    auto libraries = TRY(read_bundle_list(jar, "META-INF/libraries.list"));
    // The entries are extracted through the pool, all reading from the one open `jar`, which has
    // to stay alive until `map` returns. A failed library fails the bundle, though files already
    // written stay.
    auto paths = TRY(pool::map(libraries, [&](BundleEntry const& library) -> Result<fs::path> {
        fs::path target = local / "libraries/server" / library.relative;
        TRY(extract_bundle_entry(jar, fmt::format("META-INF/libraries/{}", library.path), target, library.digest));
        return target;
    }));
    return ServerBundle{std::move(game), std::move(paths)};
}

}  // namespace varneth::prepare
