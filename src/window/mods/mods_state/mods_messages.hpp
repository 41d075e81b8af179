// The mods page's messages: what its workers send back to the window, each kind
// applied to the page's state on the window's thread (`mods_jobs.hpp`, `apply`).
// Thread rule: made on any thread; applied on the UI thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "base/result.hpp"
#include "content/mod_browser/github/native_records.hpp"
#include "content/mod_browser/installed_records.hpp"
#include "content/mod_browser/sources/sources.hpp"
#include "ui/display_list.hpp"
#include "window/mods/mods_state/mods_state.hpp"

namespace varneth::mods_state {

// The mods page's jobs. A search answer carries the number of its search and the
// offset it asked, so a stale answer is dropped and a later page is appended.
struct ModsResults {
    std::uint64_t generation = 0;
    std::uint64_t offset = 0;
    Result<mod_browser::sources::SearchPage> page;
};
// The installed list of a target home, read for the instance `instance`.
struct ModsInstalledListed {
    std::string instance;
    std::uint64_t read = 0;
    std::vector<mod_browser::Entry> entries;
    // Listed files that are gone from the home.
    std::vector<std::string> missing;
    std::map<std::string, std::string> chosen_versions;
    // The installed mods' switches by project: on or off; entries without one are absent.
    std::map<std::string, bool> switches{};
    // The home's worlds, most recently played first: (folder, name).
    std::vector<std::pair<std::filesystem::path, std::string>> worlds{};
    // Set when the home's mods text differs from the one the page knew: that text and the
    // native records read for it.
    std::optional<std::string> native_key{};
    std::vector<mod_browser::github::ModFileEntry> native_records{};
    // A mod entry is a package of the native folder whose archive holds no native code
    // yet: a build would make it.
    bool package_without_native_code = false;
};
// The filter choices of a (source, kind) pair, or why they couldn't be fetched.
struct ModsFilterOptions {
    std::uint8_t source = 0;
    std::uint8_t kind = 0;
    Result<mod_browser::sources::FilterOptions> options;
};
// A project page's load number `generation`: its details, or its versions, as each
// arrives (the one not loaded by this message is none).
struct ModsProjectLoaded {
    std::uint64_t generation = 0;
    std::optional<Result<mod_browser::sources::ProjectPage>> details;
    std::optional<Result<std::vector<mod_browser::sources::SourceVersion>>> versions;
};
// The check numbered `ask` of an instance's home: the installed list it read, the files
// gone from it, and the sources' newer versions of what it holds: (source, project,
// number), none when nothing is newer.
struct InstalledUpdatesChecked {
    std::string instance;
    std::uint64_t ask = 0;
    std::vector<mod_browser::Entry> entries{};
    std::vector<std::string> missing{};
    std::vector<std::tuple<std::uint8_t, std::string, std::string>> updates{};
};
// The check of a Java mod's jar from the results, by (source, project id): its verdict
// ("Works", "Partly" or "Doesn't run") and summary, or why it couldn't be checked.
struct ResultChecked {
    std::uint8_t source = 0;
    std::string id;
    Result<InstallCheck> verdict;
    std::vector<std::string> ports{};
    std::vector<std::string> skipped{};
};
// The project page's planned install of a Modrinth resource pack, for the page of that
// generation: its verdict, or why its dependencies couldn't be checked.
struct ModsPackChecked {
    std::uint64_t generation = 0;
    Result<InstallCheck> check;
};
// A picture of the mods page, decoded: null when none could be had.
struct ModsPictureLoaded {
    std::string url;
    std::uint32_t size = 0;
    std::shared_ptr<ui::ImageData const> picture;
};
// A picture a view of the page drew without having it: the first ask of its address at
// that size class, which the page's picture workers then fetch.
struct ModsPictureWanted {
    std::string url;
    std::uint32_t size = 0;
};
// A step of the running install: the file's label and how far it is, 0 to 1.
struct ModsInstallProgress {
    std::string id;
    std::string label;
    float fraction = 0;
};
// The end of an install (`removal` off) or a removal of the item `key`: the sentence to
// show, the failure, or `busy` when another operation held the home; the home's
// installed list afterwards.
struct ModsJobFinished {
    std::string key;
    bool removal = false;
    bool busy = false;
    // The player said no to the install: the outcome's text is the window's own sentence.
    bool canceled = false;
    Result<std::string> outcome{};
    // The item's name for a failure's sentence; none for the update of everything, whose
    // summary names the items it left behind itself.
    std::string title{};
    std::string instance{};
    std::vector<mod_browser::Entry> entries{};
    // The install made an instance of its own (a modpack): the side lists read again.
    bool side_lists = false;
};

// What the automatic mod updates at window start did: their sentences, one per line.
struct ModsAutoUpdated {
    std::vector<std::string> sentences;
};
// What the index's withdrawals did to the home of instance `instance` when the page
// began to follow it: one sentence per item switched off or to be removed.
struct ModsIndexTakedowns {
    std::string instance;
    std::vector<std::string> sentences;
};

// The modpacks view's pack jobs (`pack_jobs.hpp`): a line of an import's or a port's
// log, the end of one (the pack as its folder now reads, and the page message), the
// ported packs listed for request `request`, the other launchers' instances found, and
// the end of a pack's removal.
struct PortLogLine {
    std::string text;
};
struct PortFinished {
    Result<PortedPack> port;
    // The page message of a finished import or port.
    std::string message;
};
struct PortsListed {
    std::vector<PortedPack> ports;
    std::uint64_t request = 0;
    // Why the ports couldn't be listed; empty when they were.
    std::string error{};
};
struct ImportableInstancesFound {
    std::vector<FoundInstance> instances;
};
// The folder of a ported pack (by its name) or of a modpack installed from Varneth's
// registry (`installed`) deleted, or why not; `title` names it in the sentences.
struct PackRemoved {
    std::string name;
    std::string title;
    bool installed = false;
    Result<void> removed{};
};

using ModsMessage = std::variant<ModsResults, ModsInstalledListed, ModsInstallProgress, ModsJobFinished, InstalledUpdatesChecked,
                                 ModsFilterOptions, ModsProjectLoaded, ResultChecked, ModsPictureLoaded, ModsPictureWanted, ModsPackChecked,
                                 ModsAutoUpdated, ModsIndexTakedowns, PortLogLine, PortFinished, PortsListed,
                                 ImportableInstancesFound, PackRemoved>;

}  // namespace varneth::mods_state
