/*
 * Copies and pastes pictures by running the desktop's clipboard program as a child process. Both
 * directions first ask `find_tool` for a program and its arguments. A copy feeds the picture to
 * the child's standard input, closes that pipe and waits for the exit status; a paste runs the
 * program twice, first to list the types on offer and then, only when PNG is among them, to fetch
 * the bytes. Nothing is remembered between calls, so a changed environment counts from the next
 * call on.
 */
#include "ui/window/clipboard_image.hpp"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <vector>

#include "base/env.hpp"
#include "base/pipe_write.hpp"
#include "base/process.hpp"

namespace varneth::ui::window {

namespace {

constexpr std::string_view kPngType = "image/png";
// None of the eight bytes is zero, so the view's length, taken from the terminator, covers the
// whole signature.
constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1a\n";

// The program that copies or pastes, with the arguments that name the clipboard and
// the picture's type, and how to list the types on offer.
struct Tool {
    std::string name;
    std::vector<std::string> copy_args, list_args, paste_args;
};

enum class Direction { Copy, Paste };

// A paste ignores `copied_type` and asks for PNG. Each direction looks for its own Wayland
// program, so with only wl-copy installed a paste still falls through to xclip, as does a Wayland
// session with neither.
std::optional<Tool> find_tool(Direction direction, std::string_view copied_type = kPngType) {
    std::string const type(direction == Direction::Copy ? copied_type : kPngType);
    if (base::env_value("WAYLAND_DISPLAY")) {
        char const* name = direction == Direction::Copy ? "wl-copy" : "wl-paste";
        if (base::find_program(name)) {
            return Tool{name, {"--type", type}, {"--list-types"}, {"--no-newline", "--type", type}};
        }
    }
    if (base::find_program("xclip")) {
        return Tool{"xclip",
                    {"-selection", "clipboard", "-t", type, "-i"},
                    {"-selection", "clipboard", "-t", "TARGETS", "-o"},
                    {"-selection", "clipboard", "-t", type, "-o"}};
    }
    return std::nullopt;
}

// Compares whole lines, less a trailing carriage return: "image/png\r\n" matches, "image/png2"
// does not. A last line without a newline counts too, since its end becomes the text's end and the
// next start lies past it.
bool lists_png(std::string const& types) {
    std::size_t start = 0;
    while (start < types.size()) {
        std::size_t end = types.find('\n', start);
        if (end == std::string::npos) end = types.size();
        std::string_view line(types.data() + start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line == kPngType) return true;
        start = end + 1;
    }
    return false;
}

}  // namespace

Result<void> set_clipboard_image(std::string_view picture, std::string_view type) {
    auto tool = find_tool(Direction::Copy, type);
    if (!tool) return fail(std::string(k_no_picture_copier));
    base::ChildSpec spec;
    spec.program = tool->name;
    spec.args = tool->copy_args;
    spec.stdin_ = base::Stdio::Pipe;
    // The program stays behind to serve the clipboard, holding whatever it was given:
    // no pipe of ours may be among that, or reading it would never end.
    spec.stdout_ = base::Stdio::Null;
    spec.stderr_ = base::Stdio::Null;
    auto child = spawn(spec);
    if (!child) return fail("The picture could not be copied. {}", child.error());
    // A failed write is kept for later, because a program that quits early also breaks the pipe
    // and its exit status explains more. The pipe must close before the wait: the program reads
    // until end of input, and each side would otherwise wait for the other.
    auto written = base::write_to_pipe(child->stdin_pipe().get(), picture);
    child->stdin_pipe().reset();
    auto status = child->wait();
    if (!status) return fail("The picture could not be copied. {}", status.error());
    if (!status->succeeded()) {
        return fail("The picture could not be copied: {} {}.", tool->name, status->describe());
    }
    // Reached only when the program reported success without taking the whole picture.
    if (!written) return fail("The picture could not be copied: writing to {} failed: {}.", tool->name, written.error());
    return {};
}

Result<std::optional<std::string>> clipboard_image() {
    auto tool = find_tool(Direction::Paste);
    if (!tool) return fail("Pasting a picture needs wl-paste (Wayland) or xclip (X11), and neither is installed.");
    base::ChildSpec list;
    list.program = tool->name;
    list.args = tool->list_args;
    list.stdin_ = base::Stdio::Null;
    auto types = base::run_capture(list);
    if (!types) return fail("The clipboard could not be read. {}", types.error());
    // An empty clipboard fails the listing too; either way there is no picture to paste.
    if (!types->status.succeeded() || !lists_png(types->stdout_text)) return std::nullopt;

    // The second run keeps the program and the null input of the first; only the arguments differ.
    base::ChildSpec paste = list;
    paste.args = tool->paste_args;
    auto picture = base::run_capture(paste);
    if (!picture) return fail("The clipboard could not be read. {}", picture.error());
    if (!picture->status.succeeded()) {
        return fail("The clipboard's picture could not be read: {} {}.", tool->name, picture->status.describe());
    }
    // The listing is only an offer, and the clipboard may change hands between the two runs, so
    // the bytes themselves are checked.
    if (!picture->stdout_text.starts_with(kPngSignature)) {
        return fail("The clipboard's picture could not be read: it is not a PNG file.");
    }
    return std::move(picture->stdout_text);
}

}  // namespace varneth::ui::window
