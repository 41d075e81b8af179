// Asking the user for one file or folder through the desktop's file dialog (`zenity`),
// started as a child of its own with the prompt as a plain argument, never through a
// shell. The call waits until the dialog closes, so the window runs it on a worker.
// Thread rule: blocks its caller until the user answers; any thread but the UI thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "base/result.hpp"

namespace varneth::desktop {

// The chosen file (a folder when `folder` holds), or none when the user closed the
// dialog without choosing. Of several printed paths the last is taken. "Choosing a
// file needs zenity: {error}" when the dialog can't start.
Result<std::optional<std::filesystem::path>> choose_path(std::string_view prompt, bool folder);

}  // namespace varneth::desktop
