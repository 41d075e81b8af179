// The servers this launcher's window started, so quitting the window stops them again:
// a server the user set to run in the background is left running, every other one is
// asked through its panel to stop, on every quit, the one that hands over to a launcher
// update too.
// Thread rule: any thread; the list is guarded by its own lock. Stopping blocks.
#pragma once

#include <filesystem>
#include <vector>

namespace varneth::hosting {

// Notes a server the window started; noting one twice keeps one entry.
void note_started_server(std::filesystem::path const& folder);
std::vector<std::filesystem::path> started_servers();

// Takes every noted server off the list and sends POST /api/v1/stop to each one not
// set to run in the background; a server that can't be asked is left as it is.
void stop_hosted_server();

// Takes a server off the list (it was deleted).
void forget_started_server(std::filesystem::path const& folder);

// Empties the list without stopping anything.
void forget_hosted_servers();

}  // namespace varneth::hosting
