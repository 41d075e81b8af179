// The screenshots of the instance the tabs show, the viewer's state and what its
// controls do: stepping to newer and older shots, copying a shot as a picture, moving
// it to the trash after a confirmation, and the open shot's picture: the side it asks
// the picture cache for, read on a worker when the cache lacks it. Copy and trash act
// only on regular
// files directly inside the instance's screenshots folder and never follow a link, so
// a planted link can't send another file to the clipboard or the trash.
// Thread rule: the UI thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <functional>
#include <memory>

#include "base/result.hpp"
#include "ui/element.hpp"
#include "ui/window_ops.hpp"
#include "window/kit/palette/palette.hpp"
#include "window/kit/picture_store/picture_store.hpp"

namespace varneth::screenshot_viewer {

struct Screenshot {
    std::filesystem::path path;
    std::string name;
    std::chrono::system_clock::time_point modified;
};

struct StatusLine {
    enum class Kind : std::uint8_t { Information = 0, Error = 1 };
    Kind kind = Kind::Information;
    std::string text;
    // Under an error, the facts behind it (the trash's own account), for its details line.
    std::string details{};
};

struct ScreenshotsState {
    // The instance's screenshots folder and its shots, newest first.
    std::filesystem::path folder;
    std::vector<Screenshot> screenshots;
    // Present while the viewer is open on that shot.
    std::optional<std::size_t> index;
    std::optional<StatusLine> status;
    bool confirm_trash = false;
    // Cleared to have the screenshots tab read the folder again.
    bool screenshots_loaded = false;
    // The tab shows every shot, not the first eight, until another folder is listed.
    bool show_all = false;
    // The shot and side whose picture is being read for the viewer (the pictures
    // themselves live in the tabs' picture cache).
    std::optional<std::pair<std::filesystem::path, std::uint32_t>> picture_for;
};

// Newer is inert at the newest shot, Older at the oldest; a step clears the question
// and the status line.
bool can_step_newer(ScreenshotsState const& state);
bool can_step_older(ScreenshotsState const& state);
void step_newer(ScreenshotsState& state);
void step_older(ScreenshotsState& state);
void close_viewer(ScreenshotsState& state);

// Copies the open shot as a picture ("Copied to the clipboard."), or says why not.
void copy_shot(ScreenshotsState& state, ui::WindowOps& window);
// Moves the open shot to the trash; the viewer moves to the new last shot when the
// trashed one was the last, and closes when none is left.
void trash_shot(ScreenshotsState& state);

// The side of the full picture for the window's longest side and scale, in steps of
// 256 and within the largest side the window may upload; the thumbnail's likewise.
std::uint32_t picture_side(float longest_side, float scale, std::uint32_t max_side);
std::uint32_t thumbnail_side(float scale, std::uint32_t max_side);

// The viewer's picture of `path` at `side`, or none when it can't be decoded.
struct ScreenshotPictureLoaded {
    std::filesystem::path path;
    std::uint32_t side = 0;
    std::shared_ptr<ui::ImageData const> picture;
};
// What the viewer's picture reads are lent: how a worker starts (the sentence to show
// when none can), and where its answer goes.
struct PictureWork {
    std::function<Result<void>(std::function<void()>)> start;
    std::function<void(ScreenshotPictureLoaded)> send;
};
// The open shot's picture at `side`: kept when it is in `pictures` or being read, else
// read on a worker (the old one stays drawn until the answer).
void request_picture(ScreenshotsState& state, picture_store::PictureCache& pictures, std::uint32_t side,
                     PictureWork const& work);
// A read's answer goes into `pictures`; the read it answers is no longer under way. An
// answer for another shot than the open one is kept too, for when it opens.
void receive_picture(ScreenshotsState& state, picture_store::PictureCache& pictures, ScreenshotPictureLoaded loaded);
// The open shot's picture for this frame: at `side`, else the same shot at another side
// already decoded (before a resize), never the shot seen before; none while neither is.
std::shared_ptr<ui::ImageData const> shown_picture(ScreenshotsState const& state, picture_store::PictureCache& pictures,
                                                   std::uint32_t side);

// "{date}", the shot's time as "%Y-%m-%d %H:%M:%S": the time in its name when the game
// named it ("2024-05-01_12.34.56.png"), else the file's time in the local zone.
std::string date_line(Screenshot const& shot);

// What the viewer's buttons do; each runs on the UI thread from a click.
struct ViewerActions {
    std::function<void()> newer;
    std::function<void()> older;
    std::function<void()> close;
    std::function<void(ui::WindowOps&)> copy;
    std::function<void()> open;
    std::function<void()> show;
    std::function<void(bool)> confirm;  // Delete (true) and Keep (false)
    std::function<void()> trash;
};

// The overlay "screenshot-viewer" over the open shot, with its picture when at hand;
// nothing while the index is past the list's end.
std::optional<ui::Element> viewer(ScreenshotsState const& state, std::shared_ptr<ui::ImageData const> picture,
                                  palette::Palette const& palette, ViewerActions const& actions, ui::WindowOps* ops);

}  // namespace varneth::screenshot_viewer
