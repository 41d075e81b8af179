/*
 * Carries out single steps of preparation on jar entries, staged libraries and parsed JSON. The
 * functions share no state and get all they need as arguments. Names and paths from outside are
 * turned into checked relative paths before a target is built from them, and TRY passes the first
 * failure straight to the caller. On success the jobs that write files return true, which carries
 * no further information.
 */
#include "prepare/jobs.hpp"

#include <sys/stat.h>

#include <fmt/format.h>

#include "base/relative_path.hpp"
#include "prepare/files.hpp"
#include "prepare/path_checks.hpp"

namespace varneth::prepare {

// Nothing is rolled back here: entries copied before a failing one stay at their destinations.
Result<bool> copy_entry_group(Jar const& client_jar, EntryGroup const& group) {
    for (auto const& [entry, destination] : group) {
        TRY(extract_jar_entry(client_jar, entry, destination));
    }
    return true;
}

// The entry data/minecraft/structure/village/house.nbt ends up at
// structure/minecraft/village/house.nbt in the bundle. The path is checked before the jar is read,
// so a name that would climb out of the bundle fails without any write.
Result<bool> extract_structure(Jar const& server_jar, fs::path const& bundle, std::string const& entry) {
    std::string_view name = entry;
    if (name.starts_with(k_structure_prefix)) {
        name.remove_prefix(k_structure_prefix.size());
    }
    auto relative = safe_relative_path(name);
    if (!relative) {
        return fail("Invalid structure path");
    }
    auto bytes = TRY(read_jar_entry(server_jar, entry));
    TRY(write_if_changed(relative->under(bundle / "structure/minecraft"), bytes));
    return true;
}

Result<bool> compare_worldgen_kind(Jar const& server_jar, Jar const& client_jar, fs::path const& bundle,
                                   WorldgenKind const& kind) {
    auto prefix = fmt::format("data/minecraft/{}/", kind.folder);
    auto server = TRY(jar_json_resources(server_jar, prefix));
    // Two empty sets would compare equal, so a kind that is missing from both jars has to be
    // refused here.
    if (server.as_object()->empty()) {
        return fail("Reference worldgen resources disagree: {}", kind.folder);
    }
    auto client = TRY(jar_json_resources(client_jar, prefix));
    // Pair by pair in order: the same names in the same order with the same texts.
    if (*client.as_object() != *server.as_object()) {
        return fail("Reference worldgen resources disagree: {}", kind.folder);
    }
    TRY(write_file(bundle / fmt::format("{}.json", kind.key), pyjson::to_string(server, pyjson::k_compact_style)));
    return true;
}

Result<fs::path> check_server_library(fs::path const& local, BundleEntry const& entry) {
    fs::path target = local / "libraries/server" / entry.relative;
    // The stat comes first so that an absent file gives the same message as a changed one, instead
    // of a read error from hashing.
    if (!can_stat(target) || TRY(hash_file(target, "sha256")) != entry.digest) {
        return fail("Dependency checksum changed: {}", entry.path);
    }
    return target;
}

Result<std::optional<fs::path>> check_client_library(fs::path const& local, LibraryRef const& library) {
    auto [path, sha1] = TRY(library_artifact(*library.artifact));
    auto relative = safe_relative_path(path);
    if (!relative) {
        return fail("Unsafe client library path");
    }
    fs::path target = relative->under(local / "libraries/client");
    bool present = can_stat(target);
    // Only absence is excused. A netty native that is present still has to match its SHA-1 below.
    if (!present && is_netty_native(library.name)) {
        return std::optional<fs::path>();
    }
    if (!present || TRY(hash_file(target, "sha1")) != sha1) {
        return fail("Client dependency checksum changed: {}", path);
    }
    return std::optional<fs::path>(target);
}

Result<pyjson::Value> block_state_pair(pyjson::Value const& state) {
    auto const* items = state.as_array();
    // `as_array` gives null for anything but an array; three elements are the least that make
    // indexes 1 and 2 valid.
    if (items == nullptr || items->size() < 3) {
        return fail("A block state in facts.json is short");
    }
    return pyjson::Value::array({(*items)[1], (*items)[2]});
}

}  // namespace varneth::prepare
