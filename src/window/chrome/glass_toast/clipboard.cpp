#include "window/chrome/glass_toast/clipboard.hpp"

#include <fmt/core.h>
#include <unistd.h>

#include <thread>

#include "base/env.hpp"
#include "base/files.hpp"
#include "base/pipe_write.hpp"
#include "base/process.hpp"
#include "services/i18n/i18n.hpp"
#include "ui/window/clipboard_image.hpp"
#include "window/chrome/glass_toast/toast.hpp"

namespace varneth::glass_toast {

namespace {

struct Tool {
    char const* variable;
    char const* program;
    std::vector<std::string> args;
};

}  // namespace

std::string copied_preview(std::string const& text) {
    std::string line = text.substr(0, text.find('\n'));
    std::size_t characters = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        // Count UTF-8 lead bytes; cut before the 81st character.
        if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80) {
            if (characters == 80) return line.substr(0, i) + "\u2026";
            ++characters;
        }
    }
    return line.size() < text.size() ? line + "\u2026" : line;
}

std::string picture_mime_type(std::filesystem::path const& file) {
    auto extension = file.extension().string();
    for (auto& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return extension == ".png" ? "image/png" : "image/jpeg";
}

void copy_with_desktop_tool(std::string const& text) {
    Tool const tools[] = {
        {"WAYLAND_DISPLAY", "wl-copy", {}},
        {"DISPLAY", "xclip", {"-selection", "clipboard"}},
        {"DISPLAY", "xsel", {"--clipboard", "--input"}},
    };
    for (auto const& tool : tools) {
        // A display variable set even to an empty value counts as present.
        if (!base::env_raw(tool.variable)) continue;
        auto child = base::spawn({.program = tool.program,
                                  .args = tool.args,
                                  .stdin_ = base::Stdio::Pipe,
                                  .stdout_ = base::Stdio::Null,
                                  .stderr_ = base::Stdio::Null});
        if (!child) continue;
        // A tool that exits without reading must not take the launcher down with SIGPIPE,
        // and it has not taken the text either: the next tool gets its turn.
        bool written = base::write_to_pipe(child->stdin_pipe().get(), text).has_value();
        child->stdin_pipe().reset();
        auto status = child->wait();
        if (written && status && status->succeeded()) return;
    }
}

std::optional<std::string> copy_to_clipboard(ui::WindowOps& window, std::vector<ClipboardEntry> const& item,
                                             CopyToast toast) {
    std::string text;
    bool has_text = false;
    ClipboardPicture const* picture = nullptr;
    for (auto const& entry : item) {
        if (auto const* t = std::get_if<std::string>(&entry)) {
            text += *t;
            has_text = true;
        } else if (!picture) {
            picture = &std::get<ClipboardPicture>(entry);
        }
    }
    if (toast == CopyToast::Shown && has_text) show(i18n::tr_with("Copied {text}", {{"text", copied_preview(text)}}));
    if (toast == CopyToast::Shown && !has_text) show(std::string(i18n::tr("Copied the picture")));
    if (auto file = base::env_value("VARNETH_LAUNCHER_CLIPBOARD")) {
        // Texts only: a picture alone stores the empty text.
        std::string stored = !item.empty() && std::holds_alternative<std::string>(item.front())
                                 ? std::get<std::string>(item.front())
                                 : text;
        if (auto written = base::write_file_atomic(*file, stored, {.mode = 0600}); !written) {
            fmt::print(stderr, "{}: {}\n", *file, written.error());
        }
        return std::nullopt;
    }
    if (!has_text) {
        // The window's clipboard takes the picture itself; a copy that did not happen
        // must not stand as "Copied the picture".
        if (!picture) return std::nullopt;
        auto copied = window.write_clipboard_picture(picture->bytes, picture->mime);
        if (copied) return std::nullopt;
        // A toast is one short line: what to install where no program can copy a
        // picture, else that the copy failed, with the clipboard's own words on
        // standard error.
        if (toast == CopyToast::Shown) {
            if (copied.error() == ui::window::k_no_picture_copier) {
                show(std::string(i18n::tr("Copying a picture needs wl-copy (Wayland) or xclip (X11), and neither is installed.")));
            } else {
                fmt::print(stderr, "{}\n", copied.error());
                show(std::string(i18n::tr("Couldn't copy the picture.")));
            }
        }
        return copied.error();
    }
    best_effort(window.write_clipboard(text));
    // An empty text starts no desktop tool: the window's clipboard already holds it.
    if (text.empty()) return std::nullopt;
    try {
        // Detached: a desktop tool the launcher does not control. The window's own
        // clipboard already holds the text; closing the window must not wait for a tool
        // that hangs.
        std::thread([text] { copy_with_desktop_tool(text); }).detach();
    } catch (std::system_error const&) {
        // No thread left: the window's own clipboard already holds the text.
    }
    return std::nullopt;
}

}  // namespace varneth::glass_toast
