/*
 * Records a prepared game below its local folder and finds one that can be used again. Reuse first
 * verifies the root's own local folder, then the same version's folder in each neighbouring
 * project, and copies the first that passes. Verification against the root's lock decides in both
 * places, and a copy is verified once more before its record is written. The record is
 * `prepared.json` with two inventory reports, and a game lacking one of them counts as not
 * current.
 */
#include "prepare/prepared_record.hpp"

#include <fmt/format.h>

#include "base/files.hpp"
#include "prepare/inventory.hpp"
#include "prepare/pool.hpp"
#include "prepare/server_bundle.hpp"
#include "prepare/path_checks.hpp"

namespace varneth::prepare {

namespace {

// Keeps the order of the paths; the first one that cannot be expressed relative to the root fails
// the whole list.
Result<pyjson::Value> relative_list(fs::path const& root, std::vector<fs::path> const& paths) {
    pyjson::Array items;
    for (auto const& path : paths) {
        items.push_back(pyjson::Value::string(TRY(relative_slash_path(path, root))));
    }
    return pyjson::Value::array(std::move(items));
}

// A missing member prints as JSON null, so a log line never fails for want of a count.
std::string member_text(pyjson::Value const& inventory, std::string_view key) {
    auto const* member = inventory.get(key);
    return pyjson::to_string(member == nullptr ? pyjson::Value::null() : *member, pyjson::k_default_style);
}

// Both "client" and "server" must be in the jar map, since `at` throws for an absent key.
PreparedRecord record_of(PreparedGame const& game) {
    return {.client_jar = game.jars.jars.at("client"),
            .server_jar = game.jars.jars.at("server"),
            .client_libraries = game.jars.client_libraries,
            .server_libraries = game.jars.server_classpath,
            .prism = game.jars.prism,
            .server_from_client = game.jars.server_from_client};
}

// Copies a sibling's verified import into the own local folder, each file pinned.
Result<void> copy_import(PreparedGame const& sibling, fs::path const& from, fs::path const& to) {
    // The server jar in use may lie elsewhere than `jars/server.jar`, so both are listed.
    std::vector<fs::path> paths = {from / "manifest.json", from / "prepared.json", from / "jars/client.jar",
                                   from / "jars/server.jar", sibling.jars.jars.at("server")};
    paths.insert(paths.end(), sibling.jars.server_classpath.begin(), sibling.jars.server_classpath.end());
    paths.insert(paths.end(), sibling.jars.client_libraries.begin(), sibling.jars.client_libraries.end());
    for (auto const& path : paths) {
        // Files that are absent are passed over, such as a `prepared.json` the sibling never
        // wrote. Whether the copied set is complete is settled by the caller's verification
        // afterwards.
        if (!is_regular(path)) {
            continue;
        }
        auto relative = TRY(relative_slash_path(path, from));
        // The hash comes from the sibling's file as it is now, and the relative path keeps the
        // sibling's layout in the new folder.
        auto sha256 = TRY(hash_file(path, "sha256"));
        TRY(pin_copy(to / relative, path, sha256, "sha256", ""));
    }
    return {};
}

}  // namespace

Result<void> write_prepared_record(fs::path const& root, ResearchLock const& lock, PreparedRecord const& record,
                                   LogCallback const& log) {
    std::vector<std::pair<std::string, fs::path>> sides = {{"client", record.client_jar},
                                                           {"server", record.server_jar}};
    // Results come back in item order, so `inventories[i]` belongs to `sides[i]` even though the
    // two jars may be read at the same time.
    auto inventories = TRY(pool::map(sides, [](auto const& side) { return jar_inventory(side.second); }));
    for (std::size_t i = 0; i < sides.size(); ++i) {
        TRY(write_json_file(lock.local / fmt::format("reports/{}-inventory.json", sides[i].first), inventories[i]));
        log(fmt::format("{}: {} classes, {} methods", sides[i].first, member_text(inventories[i], "class_count"),
                        member_text(inventories[i], "method_count")));
    }
    auto prepared = pyjson::Value::object({
        {"version", pyjson::Value::string(lock.version)},
        {"manifest_source", pyjson::Value::string(record.prism ? "prism" : "mojang")},
        {"server_source", pyjson::Value::string(record.server_from_client ? "client" : "jar")},
        {"jars", pyjson::Value::object({
                     {"client", pyjson::Value::string(TRY(relative_slash_path(record.client_jar, root)))},
                     {"server", pyjson::Value::string(TRY(relative_slash_path(record.server_jar, root)))},
                 })},
        {"libraries", pyjson::Value::object({
                          {"client", TRY(relative_list(root, record.client_libraries))},
                          {"server", TRY(relative_list(root, record.server_libraries))},
                      })},
    });
    // Written after both inventories, so a failure in either leaves no new `prepared.json` behind.
    TRY(write_json_file(lock.local / "prepared.json", prepared));
    log(fmt::format("Artifacts: {}", lock.local.string()));
    return {};
}

// Works on a copy of the lock with another local folder, which lets a sibling's files be held to
// this root's lock while the caller's lock stays unchanged.
Result<PreparedGame> load_prepared_game(ResearchLock const& lock, fs::path const& local) {
    ResearchLock at = lock;
    at.local = local;
    PreparedGame game;
    game.jars = TRY(verify(at));
    return game;
}

Result<std::optional<PreparedGame>> reuse_imported_game(fs::path const& given_root, LogCallback const& log) {
    auto canonical = base::canonical_path(given_root);
    if (!canonical) {
        return fail("{}: {}", given_root.string(), std::error_code(canonical.error(), std::generic_category()).message());
    }
    // The scan below recognises the root by comparing paths as text. A relative or linked spelling
    // would not equal its entry in the parent folder, and the root would be tried as its own
    // sibling.
    fs::path root = *canonical;
    auto lock = TRY(read_research_lock(root));
    // A failed verification is not reported here; it moves the search on to the siblings.
    if (auto own = load_prepared_game(lock, lock.local)) {
        if (!is_regular(lock.local / "prepared.json") || !is_regular(lock.local / "reports/client-inventory.json") ||
            !is_regular(lock.local / "reports/server-inventory.json")) {
            TRY(write_prepared_record(root, lock, record_of(*own), log));
        }
        log(fmt::format("Using imported Minecraft {}", lock.version));
        return std::optional<PreparedGame>(std::move(*own));
    }
    // The filesystem root is its own parent and has no siblings.
    if (!root.has_parent_path() || root.parent_path() == root) {
        return std::optional<PreparedGame>();
    }
    fs::path parent = root.parent_path();
    std::error_code error;
    std::vector<fs::path> siblings;
    for (fs::directory_iterator it(parent, error), end; !error && it != end; it.increment(error)) {
        // Kept apart from `error`, so one entry that cannot be examined is skipped without ending
        // the scan.
        std::error_code kind_error;
        if (it->path() != root && fs::is_directory(it->path(), kind_error)) {
            siblings.push_back(it->path());
        }
    }
    if (error) {
        return fail(path_error_text(parent, error));
    }
    // Directory order is unspecified; sorting makes the same sibling win on each run.
    std::sort(siblings.begin(), siblings.end());
    for (auto const& sibling : siblings) {
        fs::path other = sibling / ".local/minecraft" / lock.version;
        auto found = load_prepared_game(lock, other);
        if (!found) {
            continue;
        }
        // Once a sibling has verified, a failed copy ends the call with that error instead of
        // trying the next one.
        TRY(copy_import(*found, other, lock.local));
        PreparedGame copied;
        // Verifying the root's own folder checks the copied files and gives paths inside it. The
        // record needs these, because the paths in `found` point into the sibling.
        copied.jars = TRY(verify(lock));
        TRY(write_prepared_record(root, lock, record_of(copied), log));
        log(fmt::format("Reused imported Minecraft {} from {}", lock.version, sibling.string()));
        return std::optional<PreparedGame>(std::move(copied));
    }
    // Empty means there is nothing to reuse, which is an answer and not an error.
    return std::optional<PreparedGame>();
}

// Asks the same questions as the reuse of the root's own folder, without repairing or copying. A
// failed verification answers false, while an unreadable lock is an error.
Result<bool> prepared_artifacts_current(fs::path const& root) {
    auto lock = TRY(read_research_lock(root));
    if (!load_prepared_game(lock, lock.local)) {
        return false;
    }
    return is_regular(lock.local / "prepared.json") && is_regular(lock.local / "reports/client-inventory.json") &&
           is_regular(lock.local / "reports/server-inventory.json");
}

}  // namespace varneth::prepare
