// Files dropped on the window, each handled by its kind: packs into the selected
// instance, a shared instance into an instance of its own, a Java modpack into the
// Modpacks view's intake, and a sentence for the rest.
// Thread rule: the UI thread; the shared import runs on a worker and answers through
// the window's task channel.
#pragma once

#include <filesystem>
#include <vector>

namespace varneth::launcher {

struct Launcher;

void import_dropped_files(Launcher& launcher, std::vector<std::filesystem::path> const& paths);

}  // namespace varneth::launcher
