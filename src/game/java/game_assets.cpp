#include "game/java/game_assets.hpp"

#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "base/files.hpp"
#include "game/java/version_paths.hpp"
#include "services/downloads/version_pin.hpp"

namespace varneth::java {

namespace {

using nlohmann::ordered_json;

// Asset indexes are a few MiB; objects at most a few tens of MiB (sounds, music).
constexpr std::uint64_t k_index_limit = 256ull << 20;
constexpr std::uint64_t k_object_limit = 1ull << 30;

bool is_hex_digest(std::string const& text) {
    return text.size() == 40 && text.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
}

std::optional<std::uint64_t> regular_file_size(fs::path const& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(status.st_size);
}

Result<void> lay_out_object(fs::path const& game, fs::path const& destination, std::string const& hash,
                            std::optional<std::uint64_t> indexed_size) {
    fs::path object = game / "assets" / "objects" / hash.substr(0, 2) / hash;
    auto existing = regular_file_size(destination);
    if (existing) {
        auto wanted = indexed_size ? indexed_size : regular_file_size(object);
        if (wanted && *wanted == *existing) {
            return {};
        }
    }
    // The sounds are fetched on a best-effort basis: one that could not be had is left
    // out of the layout (its version is not marked complete, so the next start fetches
    // it), rather than keeping the game from starting.
    if (!regular_file_size(object)) {
        return {};
    }
    auto fail_object = [&](std::string const& why) { return fail("{}: {}", object.string(), why); };
    if (auto made = base::create_folders(destination.parent_path(), FailureText::ReasonOnly); !made) {
        return fail_object(made.error());
    }
    auto bytes = base::read_whole_file(object, k_object_limit);
    if (!bytes) {
        // The reader's text already names the object file.
        return fail(bytes.error());
    }
    base::AtomicWrite options;
    options.sync_file = base::SyncFile::No;
    options.sync_folder = base::SyncFolder::No;
    options.failure_text = FailureText::ReasonOnly;
    if (auto written = base::write_file_atomic(destination, *bytes, options); !written) {
        return fail_object(written.error());
    }
    return {};
}

}  // namespace

Result<fs::path> prepare_game_assets(ordered_json const& document, fs::path const& game, fs::path const& game_directory) {
    std::string id = "legacy";
    if (document.is_object()) {
        if (auto index = document.find("assetIndex"); index != document.end() && index->is_object()) {
            if (auto member = index->find("id"); member != index->end() && member->is_string()) {
                id = member->get<std::string>();
            }
        }
    }
    fs::path assets = game / "assets";
    TRY(downloads::safe_version_path(id + ".json"));
    fs::path index_file = assets / "indexes" / (id + ".json");
    auto bytes = base::read_whole_file(index_file, k_index_limit);
    if (!bytes) {
        return assets;
    }
    auto index = parse_document(*bytes);
    if (!index) {
        return fail("{}: {}", index_file.string(), index.error());
    }
    auto flag = [&](char const* name) {
        auto found = index->is_object() ? index->find(name) : index->end();
        return index->is_object() && found != index->end() && found->is_boolean() && found->get<bool>();
    };
    fs::path target;
    if (flag("map_to_resources")) {
        target = game_directory / "resources";
    } else if (flag("virtual")) {
        TRY(downloads::safe_version_path(id));
        target = assets / "virtual" / id;
    } else {
        return assets;
    }
    auto objects = index->find("objects");
    if (objects == index->end() || !objects->is_object()) {
        return target;
    }
    for (auto const& [name, entry] : objects->items()) {
        auto hash = entry.is_object() ? entry.find("hash") : entry.end();
        if (!entry.is_object() || hash == entry.end() || !hash->is_string() ||
            hash->get_ref<std::string const&>().size() != 40) {
            continue;
        }
        TRY(downloads::safe_version_path(name));
        if (name.empty() || name.back() == '/') {
            continue;
        }
        // A 40-byte hash that is not hexadecimal would be joined under objects/ as a
        // path; such an entry is malformed and left out.
        if (!is_hex_digest(hash->get<std::string>())) {
            continue;
        }
        std::optional<std::uint64_t> size;
        if (auto given = entry.find("size"); given != entry.end() && given->is_number_unsigned()) {
            size = given->get<std::uint64_t>();
        }
        TRY(lay_out_object(game, target / name, hash->get<std::string>(), size));
    }
    return target;
}

}  // namespace varneth::java
