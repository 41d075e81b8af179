// The `servers` command: the dedicated servers the launcher hosts (the same as the
// window's Servers page). It lists them with their state, creates one, sets the shared
// server programs up, runs any command of the server program on one in the foreground,
// and takes one off the list.
// Thread rule: the main thread only.
#include "cli/args.hpp"
#include "cli/runners.hpp"
#include "cli/command.hpp"
#include "cli/output.hpp"

#include <fmt/core.h>

#include <cstdio>
#include <nlohmann/json.hpp>

#include "base/process.hpp"
#include "cli/records.hpp"
#include "game/version_store/version_store.hpp"
#include "servers/hosting/panel.hpp"
#include "servers/hosting/server_lifecycle.hpp"
#include "servers/hosting/server_list.hpp"
#include "servers/hosting/server_programs.hpp"

namespace varneth::cli {

namespace {

using hosting::ServerEntry;

void print_line(std::string const& line) {
    fmt::print("{}\n", line);
    std::fflush(stdout);
}

}  // namespace

RunResult run_servers_list(Command const&, bool json) {
    auto entries = hosting::load_servers_json();
    if (json) {
        auto rows = nlohmann::ordered_json::array();
        for (auto const& entry : entries) {
            rows.push_back({{"name", entry.name},
                            {"dir", entry.dir.string()},
                            {"phase", hosting::hosted_server_status(entry.dir).phase}});
        }
        TRY(print_json(rows));
        return 0u;
    }
    if (entries.empty()) {
        print_line("No server yet: varneth-launcher servers create --accept-eula");
        return 0u;
    }
    for (auto const& entry : entries) {
        print_line(fmt::format("{}  ({}): {}", one_line_text(entry.name), one_line_text(entry.dir.string()),
                               hosting::hosted_server_status(entry.dir).phase));
    }
    return 0u;
}

RunResult run_servers_create(Command const& command, bool json) {
    hosting::NewServer request;
    if (auto copy = command[servers_args::copy_world]) {
        request.world_choice = hosting::WorldChoice::Copy;
        request.seed_or_source = copy->string();
    } else {
        request.seed_or_source = command[servers_args::seed].value_or("");
    }
    request.name = command[servers_args::name].value_or("My server");
    request.game_mode = command[servers_args::mode].value_or("survival");
    request.difficulty = command[servers_args::difficulty].value_or("normal");
    request.player_names = command[servers_args::players];
    request.max_players = static_cast<std::uint32_t>(command[servers_args::max_players].value_or(10));
    request.use_whitelist = !command[servers_args::open];
    request.require_online = !command[servers_args::offline];
    request.accept_eula = command[servers_args::accept_eula];
    // The version matters only when no server programs are set up yet; a version that
    // isn't there then leads to create_server's own sentence.
    std::optional<std::string> version;
    if (auto found = version_store::installed_version_or_hint(command[servers_args::version])) version = *found;
    auto created = hosting::create_server(request, version, stderr_line_sink);
    if (!created) {
        return fail(created.error().message);
    }
    if (json) {
        TRY(print_json({{"name", created->name}, {"dir", created->dir.string()}}));
    } else {
        print_line(fmt::format("Created {} in {}", one_line_text(created->name), one_line_text(created->dir.string())));
    }
    return 0u;
}

RunResult run_servers_set_up(Command const& command, bool) {
    auto version = TRY(version_store::installed_version_or_hint(command[servers_args::version]));
    TRY(hosting::install_server_runtime(version));
    // The line is the whole answer, so it stays text with `--json` too.
    print_line(fmt::format("Servers run Varneth {}", hosting::server_runtime_version().value_or(version)));
    return 0u;
}

namespace {

Result<ServerEntry> listed_server(Command const& command) {
    auto const& wanted = command[servers_args::server];
    auto found = find_hosted_server(hosting::load_servers_json(), wanted);
    if (!found) {
        return fail("No server called {}: `varneth-launcher servers` lists them", wanted);
    }
    return *found;
}

}  // namespace

RunResult run_servers_run(Command const& command, bool) {
    auto entry = TRY(listed_server(command));
    auto spec = hosting::server_tool_command(entry.dir, command[servers_args::args]);
    if (!spec) {
        return fail(spec.error().message);
    }
    // In the foreground, as if typed in a shell: the terminal's Ctrl-C reaches it.
    spec->group = base::ProcessGroup::Launchers;
    auto child = TRY(base::spawn(*spec, FailureText::ReasonOnly));
    auto status = TRY(child.wait());
    if (!status.succeeded()) {
        return fail("varneth-server exited with {}", status.status_text());
    }
    return 0u;
}

RunResult run_servers_forget(Command const& command, bool) {
    auto entry = TRY(listed_server(command));
    TRY(hosting::unregister_server(entry.dir));
    print_line(fmt::format("{} is off the list; its folder stays in {}", one_line_text(entry.name), one_line_text(entry.dir.string())));
    return 0u;
}

}  // namespace varneth::cli
