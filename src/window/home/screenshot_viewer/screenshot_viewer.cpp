/*
 * Changes the viewer's state in answer to its controls and fills the picture cache for the open
 * shot. Stepping, copying and trashing work on the shot at `index`, and the last two leave their
 * outcome in `status`. For the picture, request_picture marks the read in `picture_for` and starts
 * a worker, the worker sends its answer, receive_picture clears the mark and caches the result,
 * and shown_picture looks in the cache alone. The worker gets copies and never touches the state,
 * which has no lock.
 */
#include "window/home/screenshot_viewer/screenshot_viewer.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/files.hpp"
#include "game/instances/screenshots.hpp"
#include "services/i18n/i18n.hpp"
#include "window/kit/instance_pictures/instance_pictures.hpp"
#include "window/chrome/glass_toast/clipboard.hpp"

namespace varneth::screenshot_viewer {

namespace {

// Null while the viewer is closed or the index lies past a list that has shrunk. The pointer goes
// into the vector, so it must not be used after an erase.
Screenshot const* open_shot(ScreenshotsState const& state) {
    if (!state.index || *state.index >= state.screenshots.size()) return nullptr;
    return &state.screenshots[*state.index];
}

void error(ScreenshotsState& state, std::string text, std::string details = {}) {
    state.status = StatusLine{StatusLine::Kind::Error, std::move(text), std::move(details)};
}

// The shot's own file: directly inside the folder and a regular file, not a link.
std::optional<std::string> refusal(ScreenshotsState const& state, Screenshot const& shot) {
    // The folder comparison is textual and never asks the disk. A name that climbs out, such as
    // "shots/../x.png", normalises to "x.png" and so has another parent.
    auto folder = state.folder.lexically_normal();
    if (state.folder.empty() || shot.path.lexically_normal().parent_path() != folder.lexically_normal()) {
        return i18n::tr_with("{name} is not in the instance's screenshots folder.", {{"name", shot.name}});
    }
    std::error_code ignored;
    // symlink_status looks at the link itself, so a link reports its own type and is refused even
    // when it points at a picture. A file that is gone reports not_found and is refused here too,
    // which is why the error code can be ignored.
    if (std::filesystem::symlink_status(shot.path, ignored).type() != std::filesystem::file_type::regular) {
        return i18n::tr_with("{name} is not a picture file.", {{"name", shot.name}});
    }
    return std::nullopt;
}

std::uint32_t stepped(double side, std::uint32_t max_side) {
    constexpr double k_most = std::numeric_limits<std::uint32_t>::max();
    // Clamped before the cast below, because converting a double beyond the 32-bit range is
    // undefined. Rounding the clamped 4294967295 up to a multiple of 256 gives 4294967296, one too
    // many, hence the second check.
    double value = std::min(std::ceil(side), k_most);
    double rounded = std::ceil(value / 256) * 256;
    auto whole = rounded > k_most ? std::numeric_limits<std::uint32_t>::max() : static_cast<std::uint32_t>(rounded);
    // The cap is applied after the rounding, so a cap that is no multiple of 256 is returned as it
    // is. The result is at least 1.
    return std::max<std::uint32_t>(1, std::min(whole, max_side));
}

}  // namespace

bool can_step_newer(ScreenshotsState const& state) { return state.index && *state.index > 0; }
// Adding to the index instead of subtracting from the size keeps an empty list from wrapping round
// to a huge number.
bool can_step_older(ScreenshotsState const& state) { return state.index && *state.index + 1 < state.screenshots.size(); }

namespace {
// A step past either end leaves the shot and its open question as they are.
void show_stepped(ScreenshotsState& state, std::size_t index) {
    state.index = index;
    state.confirm_trash = false;
    state.status.reset();
}
}  // namespace

void step_newer(ScreenshotsState& state) {
    if (can_step_newer(state)) show_stepped(state, *state.index - 1);
}

void step_older(ScreenshotsState& state) {
    if (can_step_older(state)) show_stepped(state, *state.index + 1);
}

void close_viewer(ScreenshotsState& state) {
    state.index.reset();
    state.confirm_trash = false;
}

void copy_shot(ScreenshotsState& state, ui::WindowOps& window) {
    auto const* shot = open_shot(state);
    if (!shot) return;
    if (auto refused = refusal(state, *shot)) return error(state, *refused);
    auto bytes = base::read_whole_file(shot->path);
    if (!bytes) return error(state, i18n::tr_with("Could not read {name}: {error}", {{"name", shot->name}, {"error", bytes.error()}}));
    // A value coming back is the reason the copy failed; an empty one means the clipboard took the
    // picture.
    auto refused_copy = glass_toast::copy_to_clipboard(
        window, {glass_toast::ClipboardPicture{std::move(*bytes), glass_toast::picture_mime_type(shot->path)}});
    if (refused_copy) return error(state, *refused_copy);
    state.status = StatusLine{StatusLine::Kind::Information, std::string(i18n::tr("Copied to the clipboard."))};
}

void trash_shot(ScreenshotsState& state) {
    // Cleared before the first return, so the question closes whatever comes of the trashing.
    state.confirm_trash = false;
    auto const* shot = open_shot(state);
    if (!shot) return;
    // Whatever the outcome the folder is read again: a shot that failed because it went
    // meanwhile leaves the list then.
    state.screenshots_loaded = false;
    if (auto refused = refusal(state, *shot)) return error(state, *refused);
    // The trash's own account ("Could not move {name} to the trash: …", the command
    // line's untranslated sentence) goes under the window's, in the player's language.
    if (auto moved = instances::trash_path_with_message({shot->path, shot->name}); !moved) {
        return error(state, i18n::tr_with("Couldn't move {name} to the trash.", {{"name", shot->name}}), moved.error());
    }
    // Built before the erase below: `shot` points into the list, and the erase would leave it
    // naming another shot or none.
    state.status = StatusLine{StatusLine::Kind::Information, i18n::tr_with("{name} moved to the trash.", {{"name", shot->name}})};
    // The shot is gone from the list at once, so the viewer never stays open past its end.
    state.screenshots.erase(state.screenshots.begin() + static_cast<std::ptrdiff_t>(*state.index));
    if (state.screenshots.empty()) {
        state.index.reset();
    } else {
        // Trashing index 1 of 2 leaves one shot, and min(1, 0) opens index 0. From the middle of
        // the list the index keeps its number, which now names the next older shot.
        state.index = std::min(*state.index, state.screenshots.size() - 1);
    }
}

std::uint32_t picture_side(float longest_side, float scale, std::uint32_t max_side) {
    // The product is taken in double, since two large floats can overflow a float. Values under 1
    // count as 1, so a window without a size yet still asks for a picture.
    return stepped(static_cast<double>(std::max(longest_side, 1.0f)) * std::max(scale, 1.0f), max_side);
}

std::uint32_t thumbnail_side(float scale, std::uint32_t max_side) {
    // At scale 2 this is 720, rounded up to 768.
    return stepped(static_cast<double>(std::max(scale, 1.0f)) * 360, max_side);
}

void request_picture(ScreenshotsState& state, picture_store::PictureCache& pictures, std::uint32_t side,
                     PictureWork const& work) {
    if (!state.index || *state.index >= state.screenshots.size()) return;
    auto path = state.screenshots[*state.index].path;
    auto wanted = std::pair(path, side);
    // This runs again while a read is under way, so the same shot and side must not start a second
    // worker.
    if (state.picture_for == wanted) return;
    if (pictures.find({path.string(), side}, picture_store::Clock::now())) return;
    // Marked before the worker starts, so that its answer finds the mark to clear.
    state.picture_for = wanted;
    // The path, side and sender are copied into the job, which may still run after the state has
    // moved to another shot or `work` is gone.
    auto started = work.start([send = work.send, path, side] {
        std::shared_ptr<ui::ImageData const> picture;
        if (auto loaded = instance_pictures::load_picture(path, side)) picture = instance_pictures::picture_image(std::move(*loaded));
        send(ScreenshotPictureLoaded{path, side, std::move(picture)});
    });
    // With no worker started no answer will come, so the mark is taken off and a later request can
    // try again.
    if (!started) state.picture_for.reset();
}

void receive_picture(ScreenshotsState& state, picture_store::PictureCache& pictures, ScreenshotPictureLoaded loaded) {
    // A late answer for an earlier shot or side doesn't match and leaves the mark of the read now
    // under way.
    if (state.picture_for == std::pair(loaded.path, loaded.side)) state.picture_for.reset();
    // A picture that couldn't be decoded arrives as null and is put into the cache as well.
    pictures.put({loaded.path.string(), loaded.side}, std::move(loaded.picture), picture_store::Clock::now());
}

std::shared_ptr<ui::ImageData const> shown_picture(ScreenshotsState const& state, picture_store::PictureCache& pictures,
                                                   std::uint32_t side) {
    if (!state.index || *state.index >= state.screenshots.size()) return nullptr;
    auto source = state.screenshots[*state.index].path.string();
    auto now = picture_store::Clock::now();
    if (auto picture = pictures.cached_picture(source, false, side, now)) return picture;
    // The exact side was not there, so a picture of this same shot at another side stands in until
    // the right one arrives.
    return pictures.cached_picture(source, true, 0, now);
}

}  // namespace varneth::screenshot_viewer
