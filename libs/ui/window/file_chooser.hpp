// The desktop's file chooser through the desktop portal (`org.freedesktop.portal.FileChooser`
// on the session bus), which every desktop with Flatpak support offers, sandboxed or not.
// Guarantees: the chooser is shown without blocking the caller, and the answer comes
// exactly once: the chosen paths, none when the user cancelled, or why no chooser could
// be shown (no session bus, no portal).
// Thread rule: any thread may ask; the answer runs on a thread of its own.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "ui/window_ops.hpp"

namespace varneth::ui::window {

void choose_with_portal(PathChoice const& choice, PathsChosen answer);

// The local path a "file://" address names, with its %-escapes decoded; nothing for any
// other kind of address or one that names no absolute path.
std::optional<std::filesystem::path> file_uri_path(std::string_view uri);

}  // namespace varneth::ui::window
