/*
 * Takes one port folder through the whole port under an exclusive lock. The rows of a first
 * inventory steer the jar fetch, and those of a second one, built after the fetch, steer the
 * data-pack step and the carry. The rebuild is needed because `carry_list` takes a row only when
 * its `jar` is set, which a freshly fetched jar can change. A failing step returns through `TRY`,
 * so the later steps don't run and the lock goes with the local `held`.
 */
#include "content/port/pipeline/pipeline.hpp"

#include <fmt/core.h>

#include "base/file_lock.hpp"
#include "content/port/pipeline/carry.hpp"
#include "content/port/pipeline/datapacks.hpp"
#include "content/port/pipeline/resource_packs.hpp"

namespace varneth::port::pipeline {

namespace {

namespace fs = std::filesystem;
using port_pack::Record;
using port_pack::load_inventory;
using port_pack::pack_game_version;
using downloads::content_data_filter;
using downloads::fetch_port_jars;

// Two runs on one folder would write the same files at once and leave reports that
// belong to neither; the second is sent away instead.
Result<base::FileLock> lock_port_folder(fs::path const& port) {
    auto lock = base::FileLock::open_locked(port / "port.lock", base::LockMode::Exclusive);
    if (!lock) {
        // A busy lock gets a sentence of its own for the user; other failures pass on the lock's
        // text behind the file's path.
        if (lock.error().kind == base::LockFailure::WouldBlock) {
            return fail("{} is being ported already; wait for that port to finish", port.string());
        }
        return fail("{}: {}", (port / "port.lock").string(), lock.error().text);
    }
    return std::move(*lock);
}

}  // namespace

bool is_portable_row(Record const& row) {
    return row.mod_class == "content" && row.tier == "data";
}

std::vector<std::string> carry_list(std::span<Record const> rows, std::string_view minecraft) {
    std::vector<std::string> keys;
    for (auto const& row : rows) {
        // The last condition keeps a mod from being installed as a data pack and carried as well,
        // so `minecraft` has to be the version the data-pack step gets.
        if (is_portable_row(row) && row.jar && !is_new_world_data_pack(row, minecraft)) {
            keys.push_back(row.key);
        }
    }
    return keys;
}

Result<PortOutcome> run_port_pipeline(PortRequest const& request) {
    auto const& port = request.port;
    auto const& progress = request.progress;
    // Must live until the function returns: released earlier, it would let a second run in while
    // these steps still write.
    auto held = TRY(lock_port_folder(port));

    auto rows = load_inventory(port / "inventory.json");
    // An inventory that reads is used as it stands, without a new Modrinth lookup.
    if (!rows) {
        rows = TRY(build_inventory(port, request.modrinth, progress));
    }
    TRY(obtain_resource_packs({.port = port,
                               .allowed_hosts = request.allowed_hosts,
                               .hosts = request.hosts,
                               .progress = progress,
                               .fetch = request.fetch}));
    auto fetched = TRY(fetch_port_jars({.port = port,
                                        .rows = *rows,
                                        .instance = request.own_jars,
                                        .select = content_data_filter,
                                        .allowed_hosts = request.allowed_hosts,
                                        .hosts = request.hosts,
                                        .progress = progress,
                                        .fetch = request.fetch}));
    auto fresh = TRY(build_inventory(port, ModrinthLookup{}, progress));
    auto minecraft = pack_game_version(port);
    auto data_packs = TRY(run_data_pack_step(port, fresh, minecraft, progress));
    auto carry = carry_list(fresh, minecraft);
    if (!carry.empty()) {
        TRY(carry_all_mods(port, request.facts, carry, progress, request.carry));
    } else if (data_packs == 0) {
        progress("no portable mod has its jar: nothing to carry over");
    }
    auto coverage = TRY(write_coverage(port, progress));
    return PortOutcome{std::move(fetched), std::move(coverage)};
}

}  // namespace varneth::port::pipeline
