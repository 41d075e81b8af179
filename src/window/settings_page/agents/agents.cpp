#include "window/settings_page/agents/agents.hpp"

#include "services/data_location/paths.hpp"
#include "services/i18n/i18n.hpp"
#include "window/launcher/workers.hpp"
#include "window/widgets/widgets.hpp"

namespace varneth::settings_page::agents {

using launcher::on_launcher;
using ui::div;
using ui::Element;

namespace {

std::string tr(std::string_view text) { return std::string(i18n::tr(text)); }

}  // namespace

void load_no_ai_when_needed(Launcher& launcher) {
    if (!launcher.context.start_workers || launcher.no_ai || launcher.no_ai_loading) return;
    launcher.no_ai_loading = true;
    auto started = launcher::spawn_detached([sender = launcher.aux_sender()] {
        bool on = data_location::no_ai_switch();
        sender.send(launcher::WindowTask{[on](Launcher& l) {
            l.no_ai_loading = false;
            // A click meanwhile read and wrote the file itself; its answer stands.
            if (!l.no_ai) l.no_ai = on;
            l.context.redraw();
        }});
    });
    if (!started) launcher.no_ai_loading = false;
}

void toggle_no_ai(Launcher& launcher) {
    bool wanted = !data_location::no_ai_switch();
    if (auto written = data_location::set_no_ai_switch(wanted); !written) {
        launcher.no_ai = !wanted;
        launcher.agent_notice = written.error();
    } else {
        launcher.no_ai = wanted;
        launcher.agent_notice.reset();
    }
    launcher.context.redraw();
}

Element ai_rows(Launcher const& launcher, LauncherHandle const& handle) {
    auto const& palette = launcher.palette;
    bool on = launcher.no_ai.value_or(false);
    auto column = div().flex_col().child(widgets::setting_row(
        tr("No AI"),
        tr(on ? "On: every AI feature is hidden and off. The game opens no control socket, and varneth-ctl and the MCP servers refuse."
              : "Hides and turns off every AI feature: agent control of the launcher and the game, varneth-ctl and the MCP servers."),
        widgets::toggle("no-ai", on, palette).on_click(on_launcher(handle, [](Launcher& l) { toggle_no_ai(l); })), palette));
    if (launcher.agent_notice) {
        column = std::move(column).child(widgets::type_text("caption").py(4).text_color(palette.danger.rgba())
                                             .child(ui::text(*launcher.agent_notice).id("agent-notice")));
    }
    if (!on) {
        // The agents' configurations and their connection test come with the terminal's agent work.
        column = std::move(column).child(widgets::type_text("ui").py(8).text_color(palette.ink_muted().rgba())
                                             .child(ui::text(tr("The agent settings aren't built yet."))));
    }
    return column;
}

}  // namespace varneth::settings_page::agents
