// What the panel's files share: the translated text and the click that changes the
// `Launcher` through its handle and redraws.
// Thread rule: the UI thread.
#pragma once

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "services/i18n/i18n.hpp"
#include "game/instances/instance.hpp"
#include "ui/element.hpp"
#include "window/launcher/launcher.hpp"
#include "window/native_panel/native_panel.hpp"

namespace varneth::native_panel::parts {

// The instance's native packages and switches as they stand: any added, removed,
// replaced or switched package changes it.
std::string instance_mods_key(std::filesystem::path const& home);
// The version the instance plays, when it is installed: its own, else the one it
// follows (the selected version); Home's rule for the same instance.
std::optional<std::string> played_version(shared_state::Shared const& shared, instances::Instance const& instance);

// The panel's questions' reads of the launcher's records.
inline NativeReads reads(launcher::Launcher const& l) { return {l.shared, l.native, l.permission}; }
inline GithubReads github_reads(launcher::Launcher const& l) {
    return {reads(l), l.github, l.mods.read(), launcher::github_home(l), l.context.ops};
}

inline std::string tr(std::string_view text) { return std::string(i18n::tr(text)); }

// A notice of one line for a mods list that could not be written: the sentence, with the
// list's own account on standard error.
inline std::string mods_list_not_saved(std::string const& why) {
    std::fprintf(stderr, "Varneth: %s\n", why.c_str());
    return tr("Couldn't save the instance's list of mods.");
}

template <class F>
auto on(ui::WeakEntity<launcher::Launcher> const& handle, F change) {
    return [handle, change](ui::ClickEvent const&, ui::EventContext& c) {
        best_effort(handle.update([&](launcher::Launcher& l) { change(l); }));
        c.window().refresh();
    };
}

}  // namespace varneth::native_panel::parts
