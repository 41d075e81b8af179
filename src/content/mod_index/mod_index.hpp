// Where the launcher gets Varneth's mod index, and the index it shares with every page
// that asks. The address is VARNETH_MOD_INDEX when set and not empty, else the
// `ModIndex` endpoint; an address beginning "https://" is fetched, as is an http://
// address of this computer (localhost, 127.0.0.1, [::1]); any other http:// address is
// refused by name, and anything else is read as a local file path. An index that loaded is stored unchanged as
// `mod-browser/varneth-index.json` in Varneth's data folder, and that copy is loaded
// when the address can't be read or its document doesn't load. An index read less
// than 600 seconds ago from the same address for the same data folder is shared without
// reading the address again.
// Thread rule: any thread; the remembered index sits behind a mutex held only to look
// at it and to replace it, never while fetching. Fetching blocks the caller.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/result.hpp"
#include "mod_package/index/index.hpp"

namespace varneth::mod_index {

using SharedIndex = std::shared_ptr<mod_package::index::Index const>;

// VARNETH_MOD_INDEX when set and not empty, else the built-in address.
std::string mod_index_url();

// The stored copy's place in Varneth's data folder.
std::filesystem::path stored_index_path(std::filesystem::path const& data_folder);

// One remembered index with the time it was read. The process shares one through
// `load_mod_index`; tests make their own with their own clock.
class ModIndexCache {
public:
    using Clock = std::chrono::steady_clock;

    explicit ModIndexCache(std::function<Clock::time_point()> now = [] { return Clock::now(); });

    // The remembered index when younger than 600 s and read from this address for this
    // data folder (another address or folder is another index), else the address read afresh (or
    // the stored copy). Failures are the user's sentence: "The mod registry can't be
    // reached: {error}", "The mod registry answered {status}.", "{path}: {error}" or the
    // loader's own message; the first failure when the stored copy fails too.
    Result<SharedIndex> load(std::string const& address, std::filesystem::path const& data_folder);

    // The index last read, however old, without reading anything; none before the first.
    SharedIndex remembered();

private:
    std::function<Clock::time_point()> m_now;
    std::mutex m_mutex;  // guards the four below
    SharedIndex m_index;
    std::optional<Clock::time_point> m_read_at;
    std::string m_address;
    std::filesystem::path m_data_folder;
};

// The process's index, from `mod_index_url` and Varneth's data folder.
Result<SharedIndex> load_mod_index();

// The index this process has read last, however old, without reading anything (so the
// window may ask on its own thread); none before the first read.
SharedIndex cached_mod_index();

// Whether the index this process has read lists project `id` as a native mod; none
// before the first read or when it lists no such project (nothing is read for this).
std::optional<bool> is_native_project(std::string_view id);

// True when `index` lists project `id` as Varneth's own: its one author exactly
// "Varneth" and its source under varneth-labs on the code host. Anyone may list a
// project in the index, so neither the name nor the source alone makes it Varneth's.
bool is_official_project(mod_package::index::Index const& index, std::string_view id);
// The same of the index this process has read; false before it has read one (it is
// never read for this, so the window may ask while drawing).
bool is_official_project(std::string_view id);

// `mod-browser/chosen-versions.json` of a home, a JSON object of strings, read for the
// window beside the installed list; anything else (missing, unreadable, another shape)
// reads as empty. The launcher never writes it.
std::map<std::string, std::string> read_chosen_versions(std::filesystem::path const& home);

}  // namespace varneth::mod_index
