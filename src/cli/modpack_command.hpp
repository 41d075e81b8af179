// The `modpack` command: the packs imported from Minecraft: Java Edition modpacks (in
// `ports`) and the packs installed from Varneth's registry (in `varneth-packs`), each
// played as a profile of its own, importing a Java pack into a port folder, porting
// what this computer can, and removing an imported pack.
// Thread rule: the main thread.
#pragma once

#include "cli/command.hpp"
#include "cli/output.hpp"
#include "content/port/runs/port_runs.hpp"

namespace varneth::cli {

// The summary of a ported pack: its title and folder, files, verdicts, counts, jars
// and the path of its coverage.md as text, or one JSON object.
Result<void> print_port_summary(bool json, port::runs::PortSummary const& summary);


}  // namespace varneth::cli
