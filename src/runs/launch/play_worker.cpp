#include "runs/launch/play_worker.hpp"

#include <fmt/core.h>

#include <thread>

#include "base/pipe_read.hpp"
#include "base/text.hpp"
#include "content/mod_browser/installs/auto_update.hpp"
#include "runs/launch/launch_road.hpp"
#include "runs/launch/varneth_launch.hpp"
#include "services/i18n/i18n.hpp"

namespace varneth::launch {

namespace {

// The start's way of running a game: started from its leased command and handed back
// unwatched, with its leases; the window watches it.
class HandedBack : public GameRun {
public:
    HandedBack(LaunchContext& context, std::shared_ptr<std::atomic<bool> const> stop)
        : m_context(context), m_stop(std::move(stop)) {}

    Result<void> start(leases::GameCommand const&) override {
        // A Cancel pressed while the launch was built: the pre-launch command and the
        // game never start.
        if (m_stop && m_stop->load()) return fail(prelaunch_stopped_message());
        auto leased = std::move(*m_context.leased);
        m_context.leased.reset();
        started = TRY(start_game_child(std::move(leased)));
        return {};
    }

    Result<base::ExitStatus> watch() override { return fail("The window watches the game itself."); }

    std::optional<StartedChild> started;

private:
    LaunchContext& m_context;
    std::shared_ptr<std::atomic<bool> const> m_stop;
};

LaunchServices road_services(PlayServices const& services, preparation::LineSink const& lines) {
    auto road = standard_launch_services();
    if (services.launch_session) {
        road.launch_session = services.launch_session;
    }
    road.lines = lines;
    road.warning = lines;
    // A version prepared on the way to play shows its program's lines in the window.
    road.run_program = [lines](leases::GameCommand const& program) { return run_preparation_child(program, lines); };
    return road;
}

// Reports each project the registry update reaches, once in a row: a project the
// update names again is no news.
std::function<void(std::string const&)> registry_progress_reporter(PlayMessages& messages) {
    return [&messages, last = std::string()](std::string const& project) mutable {
        if (project == last) {
            return;
        }
        last = project;
        // The play road's own trace line, "Varneth: Play: updating {project}…", as each of its steps writes one.
        play_progress_line("updating " + project);
        messages.play_progress(i18n::tr_with("Updating registry mods: {project}", {{"project", project}}));
    };
}

}  // namespace

PlayServices default_play_services(mod_browser::installs::ShaderApiOf shader_api) {
    PlayServices services;
    services.auto_update_instance_mods = [shader_api = std::move(shader_api)](
                                             instances::Instance const& instance, bool enabled,
                                             std::function<void(std::string const&)> const& progress) {
        return mod_browser::installs::auto_update_instance_mods(instance, enabled, progress, shader_api);
    };
    services.launch_session = standard_launch_services().launch_session;
    return services;
}

void play_worker(PlayJob job, PlayServices const& services, PlayMessages& messages) {
    auto road = road_services(services, [&messages](std::string const& line) { messages.play_output(line); });
    bool with_instance = job.instance.has_value();
    // Registry mods are updated through the window's own service, and only in an
    // instance's copy: a pack's play has none.
    road.update_mods = nullptr;
    if (with_instance && services.auto_update_instance_mods) {
        road.update_mods = [&services, &messages, auto_update = job.auto_update](instances::Instance const& instance) {
            return services.auto_update_instance_mods(instance, auto_update, registry_progress_reporter(messages));
        };
    }
    road.mods_updated = [&messages](std::vector<std::string> const& updates) { messages.auto_updated(updates); };

    LaunchContext context{.request = {.offline_without_account = true}, .services = std::move(road), .game = nullptr};
    if (with_instance) {
        context.instance = std::move(*job.instance);
    }
    context.version = std::move(job.version);
    auto announce = [&messages](std::string_view name, std::string_view title) {
        play_progress_line(name);
        messages.play_progress(std::string(i18n::tr(title)));
    };
    auto readied = run_launch_part(context, RoadPart::ReadyGame,
                                   [&](LaunchStep const& step) { announce(step.name, step.title); });
    PlayReadiness readiness;
    if (!readied) {
        readiness.failure = readied.error().text();
    } else {
        readiness.offline = context.offline;
        readiness.session = std::move(context.session);
        readiness.offline_reason = std::move(context.offline_reason);
    }
    announce("starting the game", "Starting the game…");
    messages.play_ready(readiness);
}

Result<StartedGame, base::StepFailure> start_ready_game(
    StartJob job, std::function<void(LaunchStep const& step)> const& progress, preparation::LineSink const& lines,
    std::function<void(std::string const& step)> const& command_steps) {
    LaunchContext context{.request = {.server = std::move(job.server), .extra_args = std::move(job.extra_args)},
                          .services = road_services({}, lines),
                          .game = nullptr};
    context.services.command_steps = command_steps;
    context.services.ask_jar_downloads = std::move(job.ask_jar_downloads);
    HandedBack run(context, std::move(job.stop));
    context.game = &run;
    context.instance = std::move(job.instance);
    context.version = std::move(job.version);
    context.offline = job.readiness.offline;
    context.offline_reason = job.readiness.offline_reason;
    context.session = std::move(job.readiness.session);
    TRY(run_launch_part(context, RoadPart::StartGame, progress));
    return StartedGame{std::move(*run.started), std::move(context.hooks)};
}

}  // namespace varneth::launch
