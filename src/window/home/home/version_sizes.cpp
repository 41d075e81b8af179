// The size worker the Versions page starts: the admission rule and the state changed at
// once run here on the UI thread; the measuring runs on a detached thread that holds
// only a sender.
#include <algorithm>

#include "game/versions/installed_versions.hpp"
#include "window/home/home/home.hpp"
#include "window/root/launcher/threads.hpp"

namespace varneth::home {

void measure_version_sizes(home_state::VersionsPage& page, std::vector<std::string> const& installed,
                           launcher::MessageSender const& sender) {
    if (installed == page.sized_tags) return;
    page.sized_tags = installed;
    // A system out of threads leaves the sizes unmeasured: the page shows no total.
    best_effort(launcher::spawn_detached([sender, tags = page.sized_tags] {
        std::vector<std::pair<std::string, std::uint64_t>> sizes;
        for (auto const& tag : tags) sizes.emplace_back(tag, versions::version_size(tag));
        sender.send(launcher::VersionSizesMeasured{tags, std::move(sizes)});
    }));
}

void ask_version_sizes(Shared const& shared, home_state::VersionsPage const& versions,
                       ui::WeakEntity<home_state::VersionsPage> page, launcher::PageContext const& ctx) {
    if (shared.installed_versions == versions.sized_tags) return;
    // The measuring runs on the window's thread after this frame, whichever frames ask
    // before it: the first finds the lists apart and starts the worker, the others
    // find them equal. A list changed meanwhile differs again on the next frame.
    ctx.aux.send(launcher::WindowTask{[page, installed = shared.installed_versions, sender = ctx.messages](launcher::Launcher&) {
        best_effort(page.update([&](home_state::VersionsPage& state) { measure_version_sizes(state, installed, sender); }));
    }});
}

std::optional<std::string> missing_version_of(Instance const& entry, std::span<std::string const> installed) {
    if (entry.java || !entry.version) return std::nullopt;
    if (std::find(installed.begin(), installed.end(), *entry.version) != installed.end()) return std::nullopt;
    return *entry.version;
}

}  // namespace varneth::home
