// Automatic updates of what Varneth's own index installed, before a game starts and in
// the window's background pass. Resource packs, shader packs and content-only mods are
// replaced silently; a mod with code, or an update that would drop content ids worlds
// may use, waits for the user, who is told so; native mods, data packs and a ported
// pack's home are left alone. A copy of each replaced file is kept under
// `mod-browser/replaced` (recorded in `mod-browser/replaced.json`) until the update is
// verified, so a failed or interrupted update is undone.
// Thread rule: one pass at a time per process (a process-wide mutex); blocks its
// worker thread.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "content/mod_browser/installed_records.hpp"
#include "content/shader_packs/shader_api_record.hpp"
#include "game/instances/instance.hpp"

namespace varneth::mod_browser::installs {

struct AutoUpdateResult {
    std::vector<std::string> updated;
    std::vector<std::string> waiting;
    std::vector<std::string> failed;
};

// Told the project's name while it is updated.
using ProjectProgress = std::function<void(std::string const& project)>;
// The shader interface the game of a home serves. A pass makes it current on its
// thread, so a shader pack's update is checked against that game, not the fallback.
using ShaderApiOf = std::function<shader_packs::CurrentShaderApi(std::filesystem::path const& home)>;

// Nothing when updates are off or the index can't be loaded.
std::optional<AutoUpdateResult> auto_update_home(std::filesystem::path const& home, bool enabled, bool ported_pack,
                                                 ProjectProgress const& progress, ShaderApiOf const& shader_api);

// "Updated automatically: {list}.", then the waiting and the failed sentences.
std::vector<std::string> auto_update_report(AutoUpdateResult const& result);

// A ported pack's home: "home" inside a folder with a readable `pack.json`.
bool is_ported_pack_home(std::filesystem::path const& home);

// The updates of a Varneth instance's home (not a Java instance, a pack or a port), as
// the sentences to show; none for any other instance.
std::vector<std::string> auto_update_instance_mods(instances::Instance const& instance, bool enabled,
                                                   ProjectProgress const& progress, ShaderApiOf const& shader_api);

// Before a game starts from the home: take-downs of the stored index copy applied now
// (said on standard error), and a fresh index loaded on a detached thread.
void refresh_mod_index_async(std::filesystem::path const& home);

// The kept copies of replaced files.
struct Kept {
    Entry entry;
    std::string copy;
    std::uint32_t pid = 0;
};
std::vector<Kept> read_replaced(std::filesystem::path const& home);
Result<void> write_replaced(std::filesystem::path const& home, std::vector<Kept> const& records);

}  // namespace varneth::mod_browser::installs
