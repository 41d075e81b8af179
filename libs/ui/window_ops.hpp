// What handlers may ask of the window they run in: minimize, activate, zoom (maximize or
// restore), close, whether it is maximized, which controls the desktop offers, who
// draws the frame, interactive moves and resizes, the clipboard, and the desktop's file
// chooser. The application loop gives the real window's; tests give a
// `RecordingWindowOps`, which answers from its fields and records every request in order.
// Thread rule: the UI thread; a chooser's answer may arrive on any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/result.hpp"

namespace varneth::ui {

enum class ResizeEdge : std::uint8_t { Left, Right, Bottom, TopLeft, TopRight, BottomLeft, BottomRight };

// What the file chooser is asked for: the label of its confirm button, folders rather
// than files, and whether several may be picked.
struct PathChoice {
    std::string accept_label;
    bool folders = false;
    bool several = false;
};
// The chooser's answer: the picked paths (none when the user cancelled), or why no
// chooser could be shown. Called once, on whatever thread the chooser answers from.
using PathsChosen = std::function<void(Result<std::vector<std::filesystem::path>>)>;

struct WindowControls {
    bool minimize = true;
    bool maximize = true;
};

class WindowOps {
public:
    virtual ~WindowOps() = default;
    // True when the desktop draws the frame and title bar itself.
    virtual bool server_decorations() const = 0;
    virtual WindowControls controls() const = 0;
    virtual bool is_maximized() const = 0;
    virtual void start_move() = 0;
    virtual void start_resize(ResizeEdge edge) = 0;
    virtual void minimize() = 0;
    // Brings the window back from a minimise and gives it the focus.
    virtual void activate() = 0;
    virtual void zoom() = 0;
    // Asks the window to close, as its close button does.
    virtual void remove() = 0;
    virtual Result<void> write_clipboard(std::string const& text) = 0;
    virtual std::optional<std::string> read_clipboard() const = 0;
    // Puts a picture file's bytes on the clipboard as their media type ("image/png").
    virtual Result<void> write_clipboard_picture(std::string const& bytes, std::string const& type) {
        (void)bytes;
        (void)type;
        return fail("This window's clipboard takes text only.");
    }
    // Shows the desktop's chooser without waiting for it; `answer` gets the user's choice.
    virtual void choose_paths(PathChoice const& choice, PathsChosen answer) {
        (void)choice;
        answer(fail("This window has no file chooser."));
    }
};

class RecordingWindowOps final : public WindowOps {
public:
    bool server_side = false;
    WindowControls offered{};
    bool maximized = false;
    std::optional<std::string> clipboard;
    // The last picture copied (bytes, media type), and the failure the next picture copy
    // answers with instead.
    std::optional<std::pair<std::string, std::string>> clipboard_picture;
    std::optional<std::string> picture_failure;
    // What the next chooser answers at once: the paths, or a failure's text.
    Result<std::vector<std::filesystem::path>> chosen = std::vector<std::filesystem::path>{};
    std::vector<PathChoice> choices;
    // "move", "resize", "minimize", "activate", "zoom", "remove", "copy", "copy picture",
    // "choose", in the order asked.
    std::vector<std::string> requests;

    bool server_decorations() const override { return server_side; }
    WindowControls controls() const override { return offered; }
    bool is_maximized() const override { return maximized; }
    void start_move() override { requests.emplace_back("move"); }
    void start_resize(ResizeEdge) override { requests.emplace_back("resize"); }
    void minimize() override { requests.emplace_back("minimize"); }
    void activate() override { requests.emplace_back("activate"); }
    void zoom() override {
        requests.emplace_back("zoom");
        maximized = !maximized;
    }
    void remove() override { requests.emplace_back("remove"); }
    Result<void> write_clipboard(std::string const& text) override {
        requests.emplace_back("copy");
        clipboard = text;
        return {};
    }
    std::optional<std::string> read_clipboard() const override { return clipboard; }
    Result<void> write_clipboard_picture(std::string const& bytes, std::string const& type) override {
        requests.emplace_back("copy picture");
        if (picture_failure) return fail(*picture_failure);
        clipboard_picture.emplace(bytes, type);
        return {};
    }
    void choose_paths(PathChoice const& choice, PathsChosen answer) override {
        requests.emplace_back("choose");
        choices.push_back(choice);
        answer(chosen);
    }
};

}  // namespace varneth::ui
