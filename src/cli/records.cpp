/*
 * Turns loaders, listed versions, worlds and internal uses into ordered JSON, and resolves what a
 * user typed to an instance folder, a hosted server or a withdrawal. The functions keep no state
 * and don't call one another, but the instance lookup depends on the current instance and the
 * server lookup on the working directory. The JSON type keeps insertion order, so the order of the
 * assignments is the order of the printed keys. A lookup that finds nothing gives an empty
 * optional, while the two functions returning a Result pass on a sentence of failure.
 */
#include "cli/records.hpp"

#include <algorithm>
#include <chrono>
#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "game/instances/lookup.hpp"
#include "servers/hosting/server_list.hpp"

namespace varneth::cli {

using nlohmann::ordered_json;

Result<std::filesystem::path> instance_home_for(std::optional<std::string> const& reference) {
    // Tests whether a reference was given, not what it holds: an empty string is looked up too,
    // and its failure returned, instead of falling back to the current instance.
    if (reference) {
        return TRY(instances::find_instance(*reference)).home;
    }
    return instances::current_instance().home;
}

ordered_json loader_json(instances::Loader const& loader) {
    ordered_json object;
    object["kind"] = loaders::loader_name(loader.kind);
    object["version"] = loader.version;
    return object;
}

ordered_json listed_json(loaders::LoaderVersion const& listed) {
    ordered_json object;
    object["version"] = listed.version;
    object["stable"] = listed.stable;
    return object;
}

ordered_json world_json(worlds::World const& world) {
    // The cast cuts toward zero and keeps the sign, so one second before 1970 gives -1000, which
    // the clamp below turns into 0.
    auto since_epoch = std::chrono::duration_cast<std::chrono::milliseconds>(world.last_played.time_since_epoch());
    return ordered_json{
        {"folder", world.folder},
        {"name", world.name},
        {"mode", world.mode},
        {"version", world.version ? ordered_json(*world.version) : ordered_json(nullptr)},
        {"last_played_ms", std::max<std::int64_t>(since_epoch.count(), 0)},
        {"size", world.size},
        {"path", world.path.string()},
        {"icon", world.picture ? ordered_json(world.picture->string()) : ordered_json(nullptr)},
    };
}

Result<std::string> internal_uses_json(std::vector<mod_package::manifest::ListedInternal> const& list) {
    auto array = ordered_json::array();
    for (auto const& item : list) {
        ordered_json object;
        object["path"] = item.path;
        object["kind"] = item.kind;
        object["cfg"] = item.cfg;
        object["signature"] = item.signature;
        object["hash"] = item.hash;
        object["shape_only"] = item.shape_only;
        array.push_back(std::move(object));
    }
    try {
        // dump throws on a string that isn't valid UTF-8; the catch turns that into a failure, so
        // no exception leaves this function.
        return array.dump();
    } catch (nlohmann::json::exception const& error) {
        return fail(error.what());
    }
}

std::optional<hosted_servers::ServerEntry> find_hosted_server(std::vector<hosted_servers::ServerEntry> const& entries,
                                                       std::string_view argument) {
    // A name wins over a folder, even over an earlier entry's folder: names are what
    // `servers` lists and what people type, so a folder decides only when no name matches.
    for (auto const& entry : entries) {
        if (entry.name == argument) return entry;
    }
    // Entries hold absolute folders; a folder typed in the terminal means the one under
    // the working directory, as a shell would read it.
    std::filesystem::path folder(argument);
    // An empty argument is kept out, so it never stands for the working directory itself.
    if (!argument.empty() && folder.is_relative()) {
        std::error_code error;
        auto absolute = std::filesystem::absolute(folder, error);
        // Folds "." and ".." by text alone, without following links: from "/", "srv/x/../one/"
        // becomes "/srv/one/". On an error the folder stays relative, as typed.
        if (!error) folder = absolute.lexically_normal();
    }
    for (auto const& entry : entries) {
        if (hosting::same_folder(entry.dir, folder)) return entry;
    }
    return std::nullopt;
}

std::optional<mod_package::index::Revoked> find_revocation(std::string_view id, std::string_view hash,
                                                    mod_package::index::Index const& index) {
    constexpr std::string_view k_marker = "SHA-256:";
    // The match is case-sensitive, and the view only moves its start, so the caller's text is
    // untouched.
    while (hash.starts_with(k_marker)) {
        hash.remove_prefix(k_marker.size());
    }
    auto const* found = mod_package::index::find_withdrawal(index, id, hash);
    if (!found) {
        return std::nullopt;
    }
    // Copies the record out, so the caller holds no pointer obtained through the index.
    return *found;
}

}  // namespace varneth::cli
