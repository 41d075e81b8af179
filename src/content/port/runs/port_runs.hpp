// The launcher's runs of the pack port, shared by the terminal and the window: a Java
// modpack imported into a new folder under Varneth's `ports` folder (read, classed
// with Modrinth's help and given its coverage report), a port folder run through the
// port pipeline with the launcher's seven download hosts, and the summary of a port
// folder that the pack lists and the `modpack` commands show.
// Thread rule: blocks the calling thread for all file and network work; never call it
// from the window's own thread. `progress` is called on the calling thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "game/instances/other_launchers.hpp"
#include "content/port/downloads/jar_fetch.hpp"
#include "port_pack/jar_records.hpp"
#include "content/port/downloads/modrinth_cache.hpp"
#include "content/port/fetch/port_fetch.hpp"
#include "port_pack/port_records.hpp"

namespace varneth::port::runs {

// The summary of a port folder, from its `pack.json` and the port's reports.
struct PortSummary {
    // The folder's name.
    std::string id;
    std::filesystem::path folder;
    // The pack's name; may be empty.
    std::string name;
    std::string minecraft;
    std::string loader;
    std::string loader_version;
    std::uint64_t files = 0;
    std::uint64_t inventory_rows = 0;
    // The rows of the coverage, its resource and shader packs among them, and those
    // rows by verdict (ported, partial, not yet, not needed): the coverage step's own
    // count, which its progress line gives too.
    std::uint64_t coverage_rows = 0;
    std::uint64_t ported = 0;
    std::uint64_t partial = 0;
    std::uint64_t not_yet = 0;
    std::uint64_t not_needed = 0;
    // Mods the port can carry over, mods that came over as content, data packs that
    // new worlds of the profile turn on.
    std::uint64_t portable = 0;
    std::uint64_t carried = 0;
    std::uint64_t data_packs = 0;
    // Resource packs not marked unsupported.
    std::uint64_t resource_packs = 0;
    // How the fetch obtained each jar, in the order of `fetch.json`.
    std::vector<port_pack::FetchOutcome> jars;
    // The lines of the failure the last port of the folder ended with; none once a
    // port finished.
    std::vector<std::string> left_off;

    // The name, or the id when the name is empty.
    std::string const& title() const { return name.empty() ? id : name; }
};

// Fails with `pack.json`'s read failure when the folder is no readable port; the other
// reports count as empty when missing.
Result<PortSummary> read_port_summary(std::filesystem::path const& folder);

// "Minecraft {version}  ·  {loader} {loader version}  ·  {count} files", the parts the
// pack names, the count the largest of its files, its inventory rows and its coverage
// rows.
std::string count_files_line(PortSummary const& summary);

// "{name}: {ported} ported, {partial} partial, {not yet} not yet, {not needed} not
// needed": the sentence that names a ported pack and what the port made of its mods.
std::string ported_summary_text(PortSummary const& summary);

// The seven hosts a port may download from and the hosts behind its addresses.
std::vector<std::string> port_allowed_hosts();
downloads::PortHosts port_hosts();

struct PortOptions {
    // A folder with the user's own jars (an installed instance, a downloads folder).
    std::optional<std::filesystem::path> own_jars;
    // The game facts of the version the ports are for.
    std::optional<std::filesystem::path> facts{};
    fetch::AgentOptions agent{};
};

// Runs the port pipeline on the port folder and gives its new summary; a failing
// step's text unchanged, also kept in the folder as where the port left off.
Result<PortSummary> run_port(std::filesystem::path const& port, PortOptions const& options,
                             downloads::Progress const& progress);

// Reads the pack at `input` (a .mrpack, a CurseForge zip, an instance folder ...) into
// a new folder under `ports`, reporting "Importing {input} into {folder}", classes its
// files online and writes its coverage report. The folder is filled under a hidden
// staging name and takes its own only once whole, so a pack that can't be read, or an
// import killed part-way, leaves no port listed, and a retry takes the same name.
Result<PortSummary> import_ported_packs(std::filesystem::path const& input, downloads::Progress const& progress);

// A modpack downloaded from a source, imported as `import_ported_packs` does and then
// ported with the options, so the pack plays without a second step. A pack that brought
// nothing the port works on (no portable mod, data pack or usable resource pack) is only
// imported. A failing port keeps the imported folder: "{pack} is imported, but porting
// it failed: {error}". When a port of a pack of the same name exists already it is
// updated in place (its pack records read again, its home with the worlds played in it
// kept), so a second install makes no second port. A pack refused before anything was
// imported from it (damaged, a bomb, an index of another format) takes its download
// with it.
Result<PortSummary> install_ported_modpack(std::filesystem::path const& file, PortOptions const& options,
                                           downloads::Progress const& progress);

// The summaries of the ports under `ports`, by title in ASCII lower case, equal ones in
// the folder's listing order. No folder lists none. A port whose pack.json is there but
// can't be read is a failure naming it: listing the others as if it weren't there would
// send the user to import it again.
Result<std::vector<PortSummary>> list_ports();

// The name of the folder under `ports` that importing `input` makes first (a later
// import of the same name gets "-2", "-3" ...): the pack's file name without its archive
// extension, every byte a folder name can't hold turned into "-", so the port's folder
// reads like what was imported.
std::string folder_stem(std::filesystem::path const& input);

// Removes a pack of the modpack list, with everything in its folder (a link is removed,
// never followed). A folder whose `pack.json` reads as a modpack installed from Varneth's
// registry must be a direct child of `varneth-packs` in Varneth's data folder and a
// folder itself, else "{folder} is not a modpack installed from Varneth's registry";
// any other must be a direct child of `ports` with a plain name, else "{folder} is not
// an imported pack". A refused folder is left untouched.
Result<void> remove_imported_pack(std::filesystem::path const& folder);

// The other launchers' instances the import dialog offers: those with a mod loader, and
// the others whose game folder holds a `mods` folder, in the finder's order.
std::vector<instances::OtherInstance> importable_instances_with_mods(instances::UserFolders const& folders);

}  // namespace varneth::port::runs
