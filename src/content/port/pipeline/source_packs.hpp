// A pack read into a port folder with the resource packs that travel inside it: the
// `resourcepacks` folder of a game folder, or the `resourcepacks/` folders of an
// archive's overrides (a Modrinth pack's client overrides winning over its overrides),
// staged into the port's `resourcepacks/`; every resource or shader pack of the file
// list gets an outcome in `resourcepacks.json` for the port to fill in later.
// Thread rule: runs on the calling thread; `progress` is called on it.
#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "base/result.hpp"
#include "content/port/downloads/jar_fetch.hpp"
#include "port_pack/pack_intake.hpp"
#include "port_pack/port_records.hpp"

namespace varneth::port::pipeline {

// Every outcome after staging, from the port's `resourcepacks.json` on; stages packs
// but writes no `resourcepacks.json`.
Result<std::map<std::string, port_pack::Outcome>> collect_resource_packs(port_pack::PackSource const& source,
                                                                         std::filesystem::path const& port,
                                                                         port_pack::Pack const& pack);

// Reads the pack at `source` into the port folder (made when missing), an archive
// opened once for the pack and the resource packs it carries: its resource
// packs (a failure only reported, "resource packs not staged: {error}"), `pack.json`
// and a summary line. Fails when the pack can't be read or `pack.json` written.
Result<port_pack::Pack> read_pack_into_port(std::filesystem::path const& source, std::filesystem::path const& port,
                                            downloads::Progress const& progress);

}  // namespace varneth::port::pipeline
