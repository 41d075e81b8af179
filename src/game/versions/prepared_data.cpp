/*
 * Works out where a version's prepared client data lies, tells whether it is ready, and fills gaps
 * from sibling versions made from the same Minecraft files. `reuse_among` picks a sibling by its
 * lock pins and preparation code, `copy_prepared` builds a hidden staging folder beside the
 * target, and `place_staged_copy` renames it into place. The resources record marks a finished
 * preparation: a folder that has one is not replaced, and missing reports are filled only where it
 * exists. Readiness answers sit in one process-wide cache under a mutex, which has to be cleared
 * after prepared data changes.
 */
#include "game/versions/prepared_data.hpp"

#include <fcntl.h>
#include <fmt/core.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <mutex>
#include <nlohmann/json.hpp>
#include <system_error>

#include "game/versions/installed_versions.hpp"
#include "game/versions/prepared_groups.hpp"
#include "base/files.hpp"
#include "base/json_record.hpp"
#include "base/relative_path.hpp"
#include "prepare/research_lock.hpp"

namespace varneth::versions {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using detail::CopyOutcome;

namespace {

// The Minecraft version a client folder is named after when the version pins none.
constexpr std::string_view k_default_minecraft_version = "26.3";
// Reuse, placing and report filling ask only whether this file exists, while
// `client_resources_ready` also needs it to parse as JSON.
constexpr std::string_view k_resources_record = "varneth-resources.json";
// Left out when a sibling's folder is copied, so a reused folder starts without one.
constexpr std::string_view k_bundle_name = "varneth-data.bin";
constexpr std::chrono::seconds k_status_lifetime{5};
// Relative to the version folder, not to its client folder.
constexpr std::string_view k_datagen_reports = ".local/datagen/out/reports";

// A key given twice keeps its later value, as these files have always been read.
std::optional<Json> read_json(fs::path const& path) {
    // A file that cannot be read and one that does not parse give the same answer, so callers
    // cannot tell them apart.
    auto text = base::read_whole_file(path);
    if (!text) {
        return std::nullopt;
    }
    auto json = base::parse_json(*text, {.duplicate_keys = base::DuplicateKeys::LastWins});
    if (!json) {
        return std::nullopt;
    }
    return std::move(*json);
}

// The version's `research-lock.json` as stored; nothing when it cannot be read.
std::optional<prepare::pyjson::Value> stored_lock(fs::path const& version_folder) {
    auto document = prepare::read_lock_document(version_folder);
    if (!document) {
        return std::nullopt;
    }
    return std::move(*document);
}

// Both versions pin the same Minecraft version, client and server, each as a text.
bool same_minecraft_files(std::optional<prepare::pyjson::Value> const& a,
                          std::optional<prepare::pyjson::Value> const& b) {
    // A lock that cannot be read matches nothing, not even another unreadable one.
    if (!a || !b) {
        return false;
    }
    for (auto const* key : {"version", "client_sha1", "server_sha1"}) {
        auto x = prepare::stored_pin(*a, key);
        // The test of `x` comes first because two absent pins would otherwise compare as equal.
        if (!x || x != prepare::stored_pin(*b, key)) {
            return false;
        }
    }
    return true;
}

// The pins a version's data generator reports depend on: `minecraft.version` and
// `minecraft.server_sha1` of its research lock. Nothing unless both are texts: two
// versions that both lack a pin say nothing about having the same files.
std::optional<std::pair<std::string, std::string>> report_pins(prepare::pyjson::Value const& lock) {
    auto version = prepare::stored_pin(lock, "version");
    auto server = prepare::stored_pin(lock, "server_sha1");
    if (!version || !server) {
        return std::nullopt;
    }
    return std::pair{std::move(*version), std::move(*server)};
}

// One remembered readiness answer. The folder is the version's own folder as asked for, so a
// native build and its base have separate entries.
struct StatusEntry {
    fs::path folder;
    bool ready;
    // Taken from the steady clock, so a change of the system time cannot stretch or shorten an
    // entry's life.
    std::chrono::steady_clock::time_point at;
};

// The mutex guards `entries` and is held only while they are searched or changed, not while the
// disk is read.
struct StatusCache {
    std::mutex mutex;
    std::vector<StatusEntry> entries;
};

StatusCache& status_cache() {
    // Built on first use, which the language makes safe when several threads arrive at once.
    static StatusCache cache;
    return cache;
}

// Replaces the cached answer of one version folder.
void store_status(fs::path const& folder, bool ready, std::chrono::steady_clock::time_point at) {
    auto& cache = status_cache();
    std::lock_guard lock(cache.mutex);
    // Dropping the old entry under the same lock as the insertion keeps at most one entry per
    // folder.
    std::erase_if(cache.entries, [&](StatusEntry const& entry) { return entry.folder == folder; });
    cache.entries.push_back({folder, ready, at});
}

// Sets apart the staging and aside names of copies within one process; the process id in those
// names sets processes apart.
std::atomic<std::uint64_t> s_staging_counter{0};

// Takes a single file as well as a whole tree, and a path that does not exist is no error.
void remove_ignoring_errors(fs::path const& path) {
    std::error_code ignored;
    fs::remove_all(path, ignored);
}

// A copy-on-write clone where the file system shares blocks, else an ordinary copy.
// The destination is always a new file, never one (or a link) already at its name.
Result<void> clone_or_copy_file(fs::path const& source, fs::path const& destination) {
    // Opening follows links, so a link to a file is copied as an ordinary file with the target's
    // content.
    base::UniqueFd from(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (!from) {
        return fail(base::path_error(source, errno));
    }
    struct stat info {};
    // Asks the open descriptor rather than the path, so the mode belongs to the very file being
    // copied even if the path is replaced meanwhile.
    if (::fstat(from.get(), &info) != 0) {
        return fail(base::path_error(source, errno));
    }
    // The mask drops the file type and keeps the permission bits: 0100644 becomes 0644.
    auto to = TRY(base::create_new_file(destination, info.st_mode & 07777));
    // Any failure here, such as a file system without cloning or two different file systems, falls
    // through to the byte copy below.
    if (::ioctl(to.get(), FICLONE, from.get()) == 0) {
        return {};
    }
    char buffer[64 * 1024];
    while (true) {
        auto count = ::read(from.get(), buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            return fail(base::path_error(source, errno));
        }
        // A read of zero bytes is the end of the file, so an empty source finishes on the first
        // round.
        if (count == 0) {
            return {};
        }
        // A write may take fewer bytes than it was offered. With 65536 bytes read and 40000
        // written, the next round offers the remaining 25536 from offset 40000.
        for (std::size_t written = 0; written < static_cast<std::size_t>(count);) {
            auto done = ::write(to.get(), buffer + written, static_cast<std::size_t>(count) - written);
            if (done < 0 && errno == EINTR) {
                continue;
            }
            if (done < 0) {
                // The half-written destination stays behind; the callers work in a staging place
                // and remove that on failure.
                return fail(base::path_error(destination, errno));
            }
            written += static_cast<std::size_t>(done);
        }
    }
}

// Reads a file whole for a comparison: the bytes, "missing", or any other failure.
struct FileRead {
    std::optional<std::string> bytes;
    // True only when nothing exists at the path. A file that exists but cannot be read has neither
    // bytes nor this flag, and so matches nothing.
    bool missing = false;
};

FileRead read_for_comparison(fs::path const& path) {
    auto text = base::read_whole_file(path);
    if (text) {
        return {std::move(*text), false};
    }
    struct stat info {};
    // `lstat` looks at the link itself, so a dangling link counts as unreadable and not as
    // missing.
    bool missing = ::lstat(path.c_str(), &info) != 0 && errno == ENOENT;
    return {std::nullopt, missing};
}

// Decides how a file absent on both sides is judged. A file absent on one side alone is a
// difference either way.
enum class MissingFiles { Equal, Differ };

bool same_files(fs::path const& left, fs::path const& right, std::vector<fs::path> const& paths,
                MissingFiles missing) {
    for (auto const& path : paths) {
        auto a = read_for_comparison(left / path);
        auto b = read_for_comparison(right / path);
        if (!a.bytes && !b.bytes && a.missing && b.missing && missing == MissingFiles::Equal) {
            continue;
        }
        if (!a.bytes || !b.bytes || *a.bytes != *b.bytes) {
            return false;
        }
    }
    return true;
}

// Compares whole parts between slashes: "a/./b" has one, "a.b/c" has none. The loop condition
// admits `start == size`, so an empty path or a trailing slash yields one last empty part.
bool has_current_folder_part(std::string_view path) {
    std::size_t start = 0;
    while (start <= path.size()) {
        auto end = path.find('/', start);
        if (path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start) == ".") {
            return true;
        }
        if (end == std::string_view::npos) {
            return false;
        }
        start = end + 1;
    }
    return false;
}

// Whether the candidate's prepared data is what the target's own preparation would
// make: the same declared output version, or, where neither declares one, the very
// same preparation sources and exporter sources.
bool compatible(fs::path const& candidate, fs::path const& target, Json const& candidate_record,
                std::optional<std::uint32_t> target_output) {
    auto candidate_output = prepared_output_version(candidate);
    // As soon as one side declares a number the sources are not looked at: 3 against 3 passes,
    // while 3 against 4 or 3 against none fails.
    if (candidate_output || target_output) {
        return candidate_output && target_output && *candidate_output == *target_output;
    }
    if (!candidate_record.is_object()) {
        return false;
    }
    std::vector<fs::path> sources{"tools/prepare_native_client.py"};
    // Both trees are listed so that a file present in just one of them is noticed. Files in both
    // appear twice in the list, which costs a second comparison but changes nothing.
    for (auto const& root : {candidate, target}) {
        auto files = list_tree_files(root, "crates/varneth-prepare");
        sources.insert(sources.end(), files.begin(), files.end());
    }
    if (!same_files(candidate, target, sources, MissingFiles::Equal)) {
        return false;
    }
    std::vector<fs::path> exporters{"mods/varneth/src/test/java/dev/varnethlab/parity/VanillaHeightmapOracle.java"};
    constexpr std::string_view k_exporters_suffix = "_exporters_sha256";
    for (auto const& [key, value] : candidate_record.items()) {
        // Each record key with this ending holds an object whose keys are source paths; other keys
        // are passed over.
        if (key.size() < k_exporters_suffix.size() || !std::string_view(key).ends_with(k_exporters_suffix)) {
            continue;
        }
        if (!value.is_object()) {
            return false;
        }
        // Only the paths are taken from the record. The files themselves are compared byte by
        // byte, so the digests play no part.
        for (auto const& [source, digest] : value.items()) {
            // A path given by a sibling's record may only name a file inside the version,
            // by plain names: the shared path check would quietly drop a "." part.
            auto path = base::RelativePath::parse(source);
            if (!path || has_current_folder_part(source)) {
                return false;
            }
            exporters.emplace_back(path->text());
        }
    }
    // Stricter than the comparison above: an exporter source absent from both versions makes them
    // incompatible, because its content cannot be confirmed.
    return same_files(candidate, target, exporters, MissingFiles::Differ);
}

// Copies into a staging folder beside the target, so the final step is a rename within one parent
// folder and no half-copied folder appears under the target's name.
CopyOutcome copy_prepared(fs::path const& target_client, fs::path const& source_client,
                          std::string_view minecraft_version) {
    // The same number goes into the staging name here and the aside name later. For process 812
    // and version 26.3 the first staging folder is ".26.3.partial-812-0".
    auto counter = s_staging_counter.fetch_add(1);
    auto staging = target_client.parent_path() /
                   fmt::format(".{}.partial-{}-{}", minecraft_version, ::getpid(), counter);
    // Process ids come round again, so an earlier run may have left a folder of this very name.
    remove_ignoring_errors(staging);
    if (!copy_tree_except(source_client, staging, source_client / k_bundle_name)) {
        remove_ignoring_errors(staging);
        return CopyOutcome::Failed;
    }
    return detail::place_staged_copy(staging, target_client, minecraft_version, counter);
}

// The number of an output-version line, which must be exactly "+"? digits.
std::optional<std::uint32_t> parse_output_number(std::string_view text) {
    // At most one sign is removed: "+7" gives 7, while "++7" fails the digit check below, as do
    // "-7" and "7 ".
    if (text.starts_with('+')) {
        text.remove_prefix(1);
    }
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Digits alone can still be too large: 4294967295 fits, 4294967296 gives nothing.
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::string version_minecraft(fs::path const& version_folder) {
    if (auto lock = stored_lock(version_folder)) {
        // The pin becomes a path component in `client_resources_dir`, so a text that is not a
        // single folder name is refused and the default used instead.
        if (auto version = prepare::stored_pin(*lock, "version"); version && base::is_single_folder_name(*version)) {
            return std::move(*version);
        }
    }
    return std::string(k_default_minecraft_version);
}

// With the default version this is `<version>/.local/varneth-client/26.3`. The lock is read again
// on each call, so a changed pin moves the answer to another folder.
fs::path client_resources_dir(fs::path const& version_folder) {
    return version_folder / ".local" / "varneth-client" / version_minecraft(version_folder);
}

// A native build has its base's client folder, so builds on one base share the same prepared data.
fs::path version_client_dir(std::string_view name) {
    return client_resources_dir(version_dir(resolve_version_name(name)));
}

// The record must parse; any other ".json" entry directly in the folder need only be non-empty.
// Subfolders are not entered.
bool client_resources_ready(fs::path const& folder) {
    if (!read_json(folder / k_resources_record)) {
        return false;
    }
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    if (error) {
        return false;
    }
    for (; entries != fs::directory_iterator(); entries.increment(error)) {
        if (error) {
            break;
        }
        if (entries->path().extension() != ".json") {
            continue;
        }
        // The metadata of whatever the entry is, links followed: only an entry that
        // can't be read or is empty makes the folder unprepared.
        struct stat info {};
        if (::stat(entries->path().c_str(), &info) != 0 || info.st_size == 0) {
            return false;
        }
    }
    return true;
}

// Goes to the disk even when a fresh answer is cached, then stores the result for later
// `cached_version_resources` calls.
bool refresh_prepared_status(std::string_view name) {
    return detail::refresh_prepared_status(name, std::chrono::steady_clock::now());
}

bool cached_version_resources(std::string_view name) {
    return detail::cached_version_resources(name, std::chrono::steady_clock::now());
}

// Clears every version at once, since one changed client folder can stand behind several names
// through native builds.
void forget_prepared_status() {
    auto& cache = status_cache();
    std::lock_guard lock(cache.mutex);
    cache.entries.clear();
}

bool version_has_sounds(std::string_view name) {
    std::error_code error;
    // With the error code form, a path that cannot be examined counts as having no sounds and
    // nothing is thrown.
    return fs::exists(version_client_dir(name) / "assets" / "minecraft" / "sounds.json", error);
}

// Reads the number out of the version's own source text. The first line that matches exactly and
// holds a valid number wins; a matching line with a bad number is passed over and the search goes
// on.
std::optional<std::uint32_t> prepared_output_version(fs::path const& version_folder) {
    constexpr std::string_view k_prefix = "pub const OUTPUT_VERSION: u32 = ";
    auto text = base::read_whole_file(version_folder / "crates" / "varneth-prepare" / "src" / "lib.rs");
    if (text) {
        std::string_view rest = *text;
        while (!rest.empty()) {
            auto end = rest.find('\n');
            auto line = rest.substr(0, end);
            rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
            // Allows for files with Windows line ends, where the semicolon would otherwise not be
            // the last character.
            if (line.ends_with('\r')) {
                line.remove_suffix(1);
            }
            // The line "pub const OUTPUT_VERSION: u32 = 12;" leaves "12". The size check comes
            // first so that the length computed below cannot wrap around; an indented line does
            // not match.
            if (line.size() > k_prefix.size() && line.starts_with(k_prefix) && line.ends_with(';')) {
                auto number = line.substr(k_prefix.size(), line.size() - k_prefix.size() - 1);
                if (auto value = parse_output_number(number)) {
                    return value;
                }
            }
        }
    }
    // Preparation code from before the output-version line is told apart by a digest of
    // its sources; this launcher recognises no such earlier state, so it has none.
    return std::nullopt;
}

// The returned paths begin with `relative` and not with `root`, so a list made from one version
// can be looked up in another. Their order is whatever the file system gives.
std::vector<fs::path> list_tree_files(fs::path const& root, fs::path const& relative) {
    std::vector<fs::path> files;
    std::error_code error;
    fs::directory_iterator entries(root / relative, error);
    // A folder that does not exist is an empty list, which lets `compatible` list a tree that
    // either version may lack.
    if (error) {
        return files;
    }
    for (; entries != fs::directory_iterator(); entries.increment(error)) {
        if (error) {
            break;
        }
        std::error_code type_error;
        // Links are not followed: a link to a folder is listed as a single entry, so a link cycle
        // cannot cause endless recursion.
        auto status = entries->symlink_status(type_error);
        if (type_error) {
            continue;
        }
        auto path = relative / entries->path().filename();
        if (fs::is_directory(status)) {
            auto below = list_tree_files(root, path);
            files.insert(files.end(), below.begin(), below.end());
        } else {
            files.push_back(std::move(path));
        }
    }
    return files;
}

// Stops at the first failure and leaves what was copied so far, so the caller has to remove the
// destination.
Result<void> copy_tree_except(fs::path const& source, fs::path const& destination,
                              std::optional<fs::path> const& skipped) {
    // Made before the source is listed, so an empty source folder is still reproduced.
    TRY(base::create_folders(destination));
    std::error_code error;
    fs::directory_iterator entries(source, error);
    if (error) {
        return fail("{}: {}", source.string(), error.message());
    }
    for (; entries != fs::directory_iterator(); entries.increment(error)) {
        if (error) {
            return fail("{}: {}", source.string(), error.message());
        }
        auto const& path = entries->path();
        // Compares full paths, so `skipped` has to be built from the same `source` path. A file of
        // the same name deeper in the tree is still copied.
        if (skipped && path == *skipped) {
            continue;
        }
        auto status = entries->symlink_status(error);
        if (error) {
            return fail("{}: {}", path.string(), error.message());
        }
        auto target = destination / path.filename();
        if (fs::is_directory(status)) {
            TRY(copy_tree_except(path, target, skipped));
        } else {
            TRY(clone_or_copy_file(path, target));
        }
    }
    return {};
}

namespace {

// `reuse_prepared_resources` over the installed versions `installed`.
std::optional<std::string> reuse_among(fs::path const& versions_folder, std::string_view target,
                                       std::vector<std::string> const& installed) {
    auto target_folder = versions_folder / target;
    auto target_client = client_resources_dir(target_folder);
    std::error_code error;
    // The record's presence is enough to leave the target alone; whether its content parses is not
    // asked here.
    if (fs::exists(target_client / k_resources_record, error)) {
        return std::nullopt;
    }
    auto minecraft_version = version_minecraft(target_folder);
    auto target_pins = stored_lock(target_folder);
    auto target_output = prepared_output_version(target_folder);
    // Goes through the names in the order given, newest first from both callers, so the newest
    // suitable sibling is used.
    for (auto const& name : installed) {
        if (name == target) {
            continue;
        }
        auto candidate_folder = versions_folder / name;
        // A cheap test before the file comparisons. Two versions with no pin at all both read as
        // the default and pass here, but `same_minecraft_files` then turns them down.
        if (version_minecraft(candidate_folder) != minecraft_version) {
            continue;
        }
        auto candidate_client = client_resources_dir(candidate_folder);
        auto record = read_json(candidate_client / k_resources_record);
        if (!record || !same_minecraft_files(stored_lock(candidate_folder), target_pins) ||
            !compatible(candidate_folder, target_folder, *record, target_output)) {
            continue;
        }
        switch (copy_prepared(target_client, candidate_client, minecraft_version)) {
            case CopyOutcome::Copied:
                return name;
            // Someone else finished preparing the target during the copy, so no sibling is
            // credited and the search ends.
            case CopyOutcome::TargetPrepared:
                return std::nullopt;
            case CopyOutcome::Failed:
                // Leaves the switch and not the loop, so the next sibling is tried after a failed
                // copy.
                break;
        }
    }
    return std::nullopt;
}

}  // namespace

// The result names the sibling copied from. Nothing means either that the target was already
// prepared or that no copy could be made.
std::optional<std::string> reuse_prepared_resources(fs::path const& versions_folder, std::string_view target) {
    auto listed = try_installed_versions();
    if (!listed) {
        return std::nullopt;
    }
    return reuse_among(versions_folder, target, *listed);
}

std::vector<SharedPreparation> share_prepared_resources() {
    auto listed = try_installed_versions();
    std::vector<std::string> names = listed ? std::move(*listed) : std::vector<std::string>{};
    // Oldest first, so a version is prepared from an older sibling before a newer one
    // looks for a source among them.
    std::vector<std::string> oldest_first(names.rbegin(), names.rend());
    std::vector<SharedPreparation> shared;
    auto versions = versions_dir();
    for (auto const& name : oldest_first) {
        // Targets go oldest first while sources are still tried newest first. A version filled in
        // an earlier round can itself be the source in a later one.
        if (auto source = reuse_among(versions, name, names)) {
            shared.push_back({name, std::move(*source)});
        }
    }
    // A separate pass after all the copying, so a folder filled above can receive reports and also
    // supply them to its siblings.
    for (auto const& name : oldest_first) {
        fill_missing_reports(versions, name);
    }
    // Answers stored before the copies may still say "not ready" for folders that are now filled.
    forget_prepared_status();
    return shared;
}

void prepare_after_install(std::string_view name, std::optional<fs::path> const& minecraft_setting) {
    // A native build has no client data of its own, so all the steps below work on its base.
    auto target = resolve_version_name(name);
    (void)reuse_prepared_resources(versions_dir(), target);
    // Called whether or not a sibling's data was copied just before.
    prepare_version_data(target, minecraft_setting);
    forget_prepared_status();
    // Comes last because it works on the finished folder, and a copy from a sibling arrives
    // without its bundle.
    write_missing_bundle(version_client_dir(target), target);
}

void fill_missing_reports(fs::path const& versions_folder, std::string_view name) {
    auto version_folder = versions_folder / std::string(name);
    auto client = client_resources_dir(version_folder);
    std::error_code error;
    // An unprepared folder is left alone: reports by themselves would not make it ready.
    if (!fs::exists(client / k_resources_record, error)) {
        return;
    }
    std::vector<std::string_view> needed;
    for (auto report : {std::string_view("registries.json"), std::string_view("commands.json")}) {
        // A report that cannot be examined counts as missing too.
        if (!fs::exists(client / report, error)) {
            needed.push_back(report);
        }
    }
    if (needed.empty()) {
        return;
    }
    auto lock = stored_lock(version_folder);
    if (!lock) {
        return;
    }
    // The version's own data generator output first, then every installed sibling
    // made from the very same Minecraft files: its prepared folder, then its output.
    std::vector<fs::path> sources{version_folder / k_datagen_reports};
    // The client pin plays no part here, so siblings that differ only in that pin still qualify.
    auto pins = report_pins(*lock);
    std::vector<std::string> siblings;
    // Without both pins the sibling list stays empty, and only the version's own generator output
    // is searched.
    if (auto listed = try_installed_versions(); pins && listed) {
        siblings = std::move(*listed);
    }
    for (auto const& sibling : siblings) {
        if (sibling == name) {
            continue;
        }
        auto sibling_folder = versions_folder / sibling;
        auto sibling_lock = stored_lock(sibling_folder);
        if (!sibling_lock || report_pins(*sibling_lock) != pins) {
            continue;
        }
        sources.push_back(client_resources_dir(sibling_folder));
        sources.push_back(sibling_folder / k_datagen_reports);
    }
    for (auto report : needed) {
        for (auto const& source : sources) {
            if (!fs::exists(source / report, error)) {
                continue;
            }
            // Staged inside the client folder, for example ".commands.json.partial-812", so that
            // the rename puts a whole file in place in one step.
            auto staging = client / fmt::format(".{}.partial-{}", report, ::getpid());
            if (!clone_or_copy_file(source / report, staging)) {
                remove_ignoring_errors(staging);
            } else if (fs::rename(staging, client / report, error); error) {
                remove_ignoring_errors(staging);
            }
            // Only the first source that holds the report is tried, whether or not its copy
            // succeeded.
            break;
        }
    }
}

namespace detail {

// Swaps the staged folder in by renames: the old target goes aside, the staged copy takes its
// place, then the old one is removed. On every path the staging folder is either placed or cleaned
// up.
CopyOutcome place_staged_copy(fs::path const& staging, fs::path const& target_client,
                              std::string_view minecraft_version, std::uint64_t counter) {
    // Whatever is at the target moves aside first. A preparation finishing there after
    // a look at the target itself would be removed with it; one finished in the moved
    // folder stays finished, and nobody else writes under the unique aside name.
    auto aside = target_client.parent_path() /
                 fmt::format(".{}.aside-{}-{}", minecraft_version, ::getpid(), counter);
    std::error_code error;
    fs::rename(target_client, aside, error);
    bool moved_aside = !error;
    // No folder at the target is the ordinary first-time case and goes on. With any other error
    // nothing has moved, so only the staging folder needs removing.
    if (error && error != std::errc::no_such_file_or_directory) {
        remove_ignoring_errors(staging);
        return CopyOutcome::Failed;
    }
    if (moved_aside && fs::exists(aside / k_resources_record, error)) {
        remove_ignoring_errors(staging);
        // Should another copy have been placed meanwhile, the finished preparation
        // stays under the aside name rather than being removed.
        fs::rename(aside, target_client, error);
        return CopyOutcome::TargetPrepared;
    }
    // Renaming a folder onto one that is not empty fails, so a folder someone filled here in the
    // meantime is kept and this copy gives way.
    fs::rename(staging, target_client, error);
    if (error) {
        remove_ignoring_errors(staging);
        // The moved folder held no finished preparation: it goes back, or, when
        // something took its place meanwhile, away.
        if (moved_aside && (fs::rename(aside, target_client, error), error)) {
            remove_ignoring_errors(aside);
        }
        return CopyOutcome::Failed;
    }
    if (moved_aside) {
        // The old folder is removed only once the new one is in place; until then it could still
        // be put back.
        remove_ignoring_errors(aside);
    }
    return CopyOutcome::Copied;
}

bool refresh_prepared_status(std::string_view name, std::chrono::steady_clock::time_point now) {
    bool ready = client_resources_ready(version_client_dir(name));
    // Stored under the name asked for and not under the resolved base, which is the same key
    // `cached_version_resources` looks up.
    store_status(version_dir(name), ready, now);
    return ready;
}

// The caller gives the time, and the same value is used to judge an entry's age and to stamp a new
// one.
bool cached_version_resources(std::string_view name, std::chrono::steady_clock::time_point now) {
    auto key = version_dir(name);
    auto& cache = status_cache();
    {
        // Released before the disk check below, so a slow disk does not block other callers. Two
        // threads may then both check, and the later store replaces the earlier.
        std::lock_guard lock(cache.mutex);
        for (auto const& entry : cache.entries) {
            // An answer stored at second 10 is served at 14.9 but not at 15, since the limit
            // itself is excluded.
            if (entry.folder == key && now - entry.at < k_status_lifetime) {
                return entry.ready;
            }
        }
    }
    bool ready = client_resources_ready(version_client_dir(name));
    store_status(key, ready, now);
    return ready;
}

}  // namespace detail

}  // namespace varneth::versions
