/*
 * Connects the shared launch road to a message sink. The worker fills the road's services with
 * functions that forward to the sink, gives the road a CapturedRun as its game, and sends the
 * outcome once the road has returned. While the game runs, two reader threads push its lines into
 * the same sink. Those functions hold references to the services and the sink, so both must live
 * until the worker returns.
 */
#include "game/launch/play_worker.hpp"

#include <fmt/core.h>

#include <thread>

#include "base/pipe_read.hpp"
#include "base/text.hpp"
#include "content/mod_browser/installs/auto_update.hpp"
#include "game/launch/launch_road.hpp"
#include "game/launch/varneth_launch.hpp"
#include "game/leases/game_start.hpp"
#include "services/i18n/i18n.hpp"

namespace varneth::launch {

namespace {

// The window's way of running a game: its output captured line by line and sent as
// `play_output`, its standard input held open (and unused) until it has ended.
class CapturedRun : public GameRun {
public:
    explicit CapturedRun(PlayMessages& messages) : m_messages(messages) {}
    CapturedRun(CapturedRun const&) = delete;
    CapturedRun& operator=(CapturedRun const&) = delete;
    // Destroying a thread that is still joinable terminates the program, so a run that was started
    // but never watched is joined here, while the members its readers use still exist.
    ~CapturedRun() override { join_readers(); }

    Result<void> start(leases::GameCommand const& command) override {
        auto child = leases::start_game_process(command, leases::Captured::Yes);
        if (!child) {
            return fail("Could not complete game launch: {}", child.error());
        }
        m_input = std::move(child->stdin_pipe());
        // The pipes are taken out before the child is moved into its member. Each reader thread
        // owns the descriptor it reads, so the two streams are drained independently and neither
        // can block the game by filling up.
        m_readers.emplace_back(&CapturedRun::read_lines, this, std::move(child->stdout_pipe()));
        m_readers.emplace_back(&CapturedRun::read_lines, this, std::move(child->stderr_pipe()));
        m_child.emplace(std::move(*child));
        return {};
    }

    Result<base::ExitStatus> watch() override {
        // A reader ends when its stream does, so joining first means the game's last line has been
        // sent before the status is returned. This needs a successful start, as the child is empty
        // otherwise.
        join_readers();
        return m_child->wait();
    }

private:
    void read_lines(base::UniqueFd stream) {
        base::read_lines_to_end(stream.get(), [this](std::string_view line) {
            // A line ending in CR LF, such as "abc\r\n", arrives here as "abc\r" and is sent as
            // "abc".
            if (line.ends_with('\r')) {
                line.remove_suffix(1);
            }
            m_messages.play_output(base::utf8_lossy(line));
        });
    }

    void join_readers() {
        for (auto& reader : m_readers) {
            if (reader.joinable()) {
                reader.join();
            }
        }
        // Emptying the list makes a second call, as from the destructor after watch, do nothing.
        m_readers.clear();
    }

    PlayMessages& m_messages;
    base::UniqueFd m_input;
    std::optional<base::Child> m_child;
    std::vector<std::thread> m_readers;
};

}  // namespace

PlayServices default_play_services() {
    PlayServices services;
    services.auto_update_instance_mods = mod_browser::installs::auto_update_instance_mods;
    services.launch_session = standard_launch_services().launch_session;
    return services;
}

void play_worker(PlayJob job, PlayServices const& services, PlayMessages& messages) {
    auto road = standard_launch_services();
    road.launch_session = services.launch_session;
    road.lines = [&messages](std::string const& line) { messages.play_output(line); };
    road.warning = road.lines;
    if (services.auto_update_instance_mods) {
        // The auto-update flag is copied into the function, whereas the services and the sink are
        // only referenced.
        road.update_mods = [&services, &messages, auto_update = job.auto_update](instances::Instance const& instance) {
            std::string last;
            auto progress = [&](std::string const& project) {
                // Only repeats in a row are dropped: a, a, b sends two messages, but a, b, a sends
                // three. The memory starts empty on each update run.
                if (project == last) {
                    return;
                }
                last = project;
                print_play_step("updating " + project);
                messages.play_progress(i18n::tr_with("Updating registry mods: {project}", {{"project", project}}));
            };
            return services.auto_update_instance_mods(instance, auto_update, progress);
        };
    }
    road.mods_updated = [&messages](std::vector<std::string> const& updates) { messages.auto_updated(updates); };

    // Declared before the context, which keeps its address, so the run outlives the context that
    // points to it.
    CapturedRun run(messages);
    LaunchContext context{.request = {.instance = std::move(job.instance)}, .services = std::move(road), .game = &run};
    auto outcome = run_launch(context, [&messages](LaunchStep const& step) {
        print_play_step(step.name);
        messages.play_progress(std::string(i18n::tr(step.title)));
    });
    // Failure comes back from the road as a value, so this one call reports both endings.
    messages.play_ended(outcome);
}

}  // namespace varneth::launch
