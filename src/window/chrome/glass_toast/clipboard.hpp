// Copying from the window: the text or picture goes on the window's clipboard and a
// toast says so (a picture the clipboard refused says why instead); a text is also
// handed to the desktop's clipboard tools (wl-copy, xclip, xsel, each only under its
// display) on a worker of its own, so it outlives the window. `VARNETH_LAUNCHER_CLIPBOARD`
// names a file that receives texts instead.
// The toast shows at most 80 characters of the text's first line, then "…": a copied
// log would otherwise be shaped again in every frame.
// Thread rule: `copy_to_clipboard` on the UI thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ui/window_ops.hpp"

namespace varneth::glass_toast {

// A picture file's bytes and their media type ("image/png", "image/jpeg").
struct ClipboardPicture {
    std::string bytes;
    std::string mime;
};
using ClipboardEntry = std::variant<std::string, ClipboardPicture>;

// `CopyToast::None` for a caller that confirms the copy in its own words.
enum class CopyToast : bool { Shown, None };
// Nothing once copied; why not when the clipboard refused a picture (texts always go).
std::optional<std::string> copy_to_clipboard(ui::WindowOps& window, std::vector<ClipboardEntry> const& item,
                                             CopyToast toast = CopyToast::Shown);

// The toast's view of a copied text: its first line, cut after 80 characters with "…".
std::string copied_preview(std::string const& text);

// The media type a screenshot is copied as: PNG for a ".png" name in any letter case,
// JPEG otherwise.
std::string picture_mime_type(std::filesystem::path const& file);

// Runs the desktop's clipboard tools in order until one takes the text; used by the
// worker and by tests.
void copy_with_desktop_tool(std::string const& text);

}  // namespace varneth::glass_toast
