/*
 * Carries out the server tasks by asking the running server's panel first. Stop, start and restart
 * fall back to the server program when there is no panel client or the request fails, and their
 * bodies run inside `guarded`, which turns a standard exception into an ordinary problem. The
 * console command and the player-versus-player check have no such fallback, because they need a
 * server that is already running. No state is kept between calls: each asks for a fresh client of
 * the folder.
 */
#include "servers/hosting/server_tasks.hpp"

#include <exception>

#include "base/text.hpp"
#include "services/i18n/i18n.hpp"
#include "servers/hosting/panel.hpp"
#include "servers/hosting/server_programs.hpp"
#include "servers/hosting/server_start.hpp"

namespace varneth::hosting {

namespace {

// A fault inside a task still reaches the window as a sentence, never as a crash of
// the worker.
template <class Body>
ServerResult<void> guarded(Body body) {
    try {
        // The body has to be called inside the try block; its own problems pass through unchanged
        // and just exceptions are translated.
        return body();
    } catch (std::exception const& fault) {
        return tl::unexpected(other_problem(
            i18n::tr_with("Could not run {program}: {error}", {{"program", "varneth-server"}, {"error", fault.what()}})));
    }
}

}  // namespace

ServerResult<void> stop_server_worker(std::filesystem::path const& folder) {
    return guarded([&]() -> ServerResult<void> {
        // An accepted request ends the task here. A missing client and a failed request both lead
        // to the command below, which gets an empty progress function and so reports no lines.
        if (auto client = server_api_client(folder); client && panel_request(*client, "POST", "/api/v1/stop")) {
            return {};
        }
        return run_server_action(folder, {"stop"}, {});
    });
}

ServerResult<void> start_server_worker(std::filesystem::path const& folder, Progress const& progress,
                                       GameCheck const& check) {
    return guarded([&]() -> ServerResult<void> {
        if (auto client = server_api_client(folder)) {
            // Only a game that the panel says is stopped is started through it; the
            // answer's own phase counts, not the status's default.
            auto status = panel_request(*client, "GET", "/api/v1/status");
            // The tests run left to right, so the start request is sent only after the phase is
            // known. `value` throws on a non-object, hence the is_object test. Its JSON null
            // default makes a missing phase unequal to "stopped", and a phase of another type
            // compares unequal instead of throwing.
            if (status && status->is_object() && status->value("phase", nlohmann::ordered_json()) == "stopped" &&
                panel_request(*client, "POST", "/api/v1/start")) {
                return {};
            }
        }
        // Reached just when the panel did not take the start, so a start through the panel shows
        // no such line.
        if (progress) progress(std::string(i18n::tr("A new world takes a minute the first time")));
        return run_server_action_with_game(folder, {"start"}, progress, check);
    });
}

ServerResult<void> restart_server_worker(std::filesystem::path const& folder, Progress const& progress,
                                         GameCheck const& check) {
    return guarded([&]() -> ServerResult<void> {
        if (auto client = server_api_client(folder); client && panel_request(*client, "POST", "/api/v1/restart")) {
            return {};
        }
        return run_server_action_with_game(folder, {"restart"}, progress, check);
    });
}

ServerResult<void> copy_game_files_worker(std::string_view version) {
    return guarded([&]() -> ServerResult<void> {
        if (auto installed = install_server_runtime(version); !installed) {
            return tl::unexpected(other_problem(installed.error()));
        }
        return {};
    });
}

Result<void> run_console_command(std::filesystem::path const& folder, std::string const& line) {
    auto client = server_api_client(folder);
    if (!client) return fail(std::string(i18n::tr("The server isn't running.")));
    // A failed command returns its own error from here.
    TRY(send_server_command(*client, line));
    return {};
}

std::optional<bool> pvp_enabled(std::filesystem::path const& folder) {
    auto client = server_api_client(folder);
    if (!client) return std::nullopt;
    auto lines = send_server_command(*client, "gamerule pvp");
    if (!lines) return std::nullopt;
    // The reply may come in several lines, and its last word decides. For example "pvp is" and
    // "true" join to "pvp is true", which gives true; a reply ending in neither word gives no
    // answer, as does an empty one.
    std::string joined;
    for (auto const& line : *lines) {
        if (!joined.empty()) joined += ' ';
        joined += line;
    }
    auto text = std::string_view(joined);
    while (!text.empty() && base::is_white_space(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    if (text.ends_with("true")) return true;
    if (text.ends_with("false")) return false;
    return std::nullopt;
}

}  // namespace varneth::hosting
