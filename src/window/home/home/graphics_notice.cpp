// The graphics-API notice of the Home page: which game folder it concerns, its cached
// answer, its wording, and the user's two answers.
#include <fmt/format.h>

#include <cstdio>

#include "services/data_location/paths.hpp"
#include "services/i18n/i18n.hpp"
#include "window/home/home/play_state.hpp"

namespace varneth::home {

namespace {

// Every other id, "auto" among them, reads as Automatic.
std::string api_name(std::string_view api) {
    if (api == "dx12") return std::string(i18n::tr("DirectX 12"));
    if (api == "vulkan") return std::string(i18n::tr("Vulkan"));
    if (api == "opengl") return std::string(i18n::tr("OpenGL"));
    return std::string(i18n::tr("Automatic"));
}

}  // namespace

// Gives the notice to show this frame, or none while a game runs or starts, for a Java instance,
// and until the answer for the folder is known. Without any instance the folder is the launcher's
// own. It never reads the game's files during the frame; it only sends a task that does.
std::optional<GraphicsNoticeShown> graphics_api_notice(home_state::HomePage const& state, Shared const& shared,
                                                       play_flow::Play const& playing, ui::WeakEntity<home_state::HomePage> home,
                                                       launcher::PageContext const& ctx, std::string_view platform) {
    if (playing.running_game() || playing.launching()) return std::nullopt;
    std::filesystem::path folder = data_location::varneth_home();
    if (auto const* entry = selected_entry(shared)) {
        if (entry->java) return std::nullopt;
        folder = entry->home;
    }
    // Two levels of emptiness: no pair means the files haven't been asked, while a pair with an
    // empty second part means they were and there is nothing to tell. The folder in the pair makes
    // the answer of a previously selected instance count as not asked.
    auto const& cache = state.graphics_api_notice;
    if (!cache || cache->first != folder) {
        // The files are read after this frame, on the window's thread, and the frame
        // their answer brings shows it. Frames drawn before that ask again; the first
        // answer stands.
        ctx.aux.send(launcher::WindowTask{[home, folder, platform = std::string(platform)](launcher::Launcher&) {
            best_effort(home.update([&](home_state::HomePage& page) {
                auto& kept = page.graphics_api_notice;
                // Several frames may have sent the same task. The later ones find the folder's
                // answer here and don't read the files again.
                if (!kept || kept->first != folder) kept.emplace(folder, launch::pending_graphics_api_notice(folder, platform));
            }));
        }});
        return std::nullopt;
    }
    if (!cache->second) return std::nullopt;
    return GraphicsNoticeShown{folder, graphics_notice_wording(*cache->second)};
}

// With a recorded switch from "dx12" to "vulkan" the buttons read "Try DirectX 12 again" and "Keep
// Vulkan". Without a record the earlier setting isn't known, so the text is about DirectX 12 and
// the way back is Automatic.
GraphicsNoticeWording graphics_notice_wording(launch::GraphicsApiNotice const& notice) {
    if (auto const& recorded = notice.recorded) {
        auto from = api_name(recorded->from);
        auto to = api_name(recorded->to);
        return {i18n::tr_with("The game crashed in the graphics driver while starting, so the launcher switched this "
                              "instance from {from} to {to}. {to} can be slower on some graphics cards. You can change "
                              "this later in the game's graphics options.",
                              {{"from", from}, {"to", to}}),
                i18n::tr_with("Try {api} again", {{"api", from}}), i18n::tr_with("Keep {api}", {{"api", to}})};
    }
    return {std::string(i18n::tr("This game is set to DirectX 12. An older launcher version could set this by itself after "
                                 "a start problem. If you did not choose it, Automatic is usually faster. You can change "
                                 "this later in the game's graphics options.")),
            i18n::tr_with("Try {api} again", {{"api", api_name("auto")}}),
            i18n::tr_with("Keep {api}", {{"api", api_name("dx12")}})};
}

// Carries out the user's choice on the game folder, and keeps a failure for the page as well as in
// the log.
void answer_graphics_api_notice(play_flow::Play& playing, home_state::HomePage& home, std::filesystem::path const& folder,
                                bool keep) {
    std::optional<std::string> error;
    if (keep) {
        if (auto kept = launch::keep_graphics_api(folder); !kept) error = kept.error();
    } else if (auto restored = launch::restore_graphics_api(folder); !restored) {
        error = restored.error();
    }
    std::string line = error ? "Varneth launcher: graphics API notice not answered: " + *error
                             : fmt::format("Varneth launcher: graphics API notice in {}: {}", folder.string(),
                                           keep ? "kept" : "the earlier setting is back");
    fmt::print(stderr, "{}\n", line);
    // The line is moved away here, so printing it has to come first.
    playing.log_line(std::move(line));
    home.graphics_api_notice_error = error;
    // Dropped after a failure too, so the next frame asks the files again and the notice returns
    // if they still call for it.
    home.graphics_api_notice.reset();
}

}  // namespace varneth::home
