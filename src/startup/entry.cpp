#include "base/process.hpp"
#include "startup/entry.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <fmt/core.h>

#include <cerrno>

#include <atomic>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/env.hpp"
#include "game/telemetry/background.hpp"
#include "services/data_location/paths.hpp"
#include "services/http/proxy_choice.hpp"
#include "game/install/release_install.hpp"
#include "game/self_update/restart_marker.hpp"
#include "game/self_update/update_apply.hpp"
#include "game/versions/version_choice.hpp"
#include "runs/cache_cleanup/cache_cleanup.hpp"
#include "cli/entry.hpp"
#include "cli/mcp/sign_in_helper.hpp"
#include "services/data_location/data_location.hpp"
#include "services/endpoints/endpoints.hpp"
#include "game/code_host_cache/github_cache.hpp"
#include "game/releases/code_host.hpp"
#include "services/i18n/i18n.hpp"
#include "game/leases/cleanup_hook.hpp"
#include "mod_package/holder/holder_marker.hpp"
#include "content/native_mods/rustc_adapter.hpp"
#include "runs/relocation/move.hpp"
#include "runs/relocation/relocate_args.hpp"
#include "services/settings/settings_file.hpp"
#include "startup/window_roles.hpp"

namespace varneth::startup {

namespace {

// Help texts that follow the interface language pass through here; in English no
// translation table is built.
std::string translate(std::string_view english) {
    return std::string(i18n::tr(english));
}

// A standard stream the launcher was started without keeps its number taken: else the
// first file or event the process opens takes that number, and answers meant for the
// terminal or an agent land in it while the command reports success. /dev/null opened
// against the stream's direction fails every use, as the closed stream would.
void hold_closed_standard_streams() {
    for (int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (::fcntl(stream, F_GETFD) != -1 || errno != EBADF) continue;
        int held = ::open("/dev/null", (stream == STDIN_FILENO ? O_WRONLY : O_RDONLY) | O_NOCTTY);
        if (held >= 0 && held != stream) {
            ::dup2(held, stream);
            ::close(held);
        }
    }
}

}  // namespace

std::chrono::steady_clock::time_point process_start_instant() {
    static auto const s_instant = std::chrono::steady_clock::now();
    return s_instant;
}

int run_entry(int argc, char const* const* argv) {
    // Before any child starts: the launcher's secrets reach none but the launcher itself.
    base::withhold_from_children({releases::k_token_variable});
    // A command the MCP server runs for a tool call goes with the server, however it ends.
    base::end_with_starter_if_asked();
    std::span<char const* const> args(argv, static_cast<std::size_t>(argc));

    base::name_local_time_zone();
    hold_closed_standard_streams();
    settings::set_following_migration(&versions::migrate_loaded_following);
    self_update::clear_restart_marker();
    mod_package::holder::keep_holder_marker();
    if (auto status = native_mods::rustc_adapter_main(args)) {
        return *status;
    }
    if (auto relocate = relocation::relocate_data_args(args)) {
        // The data-move child never opens the data location of its own start-up.
        if (relocate->restart) {
            auto roles = load_window_roles();
            if (roles) return (*roles)->run_move_with_window(*relocate);
            // Without its window the move still runs, and still restarts the launcher.
            fmt::print(stderr, "{}\n", roles.error());
        }
        std::atomic<bool> const never_cancelled = false;
        return relocation::run_move_headless(*relocate, never_cancelled);
    }
    // The process goes on with the default folders; the problem text is kept for the
    // window, which shows it, and nothing is printed.
    best_effort(data_location::open_data_location());
    (void)process_start_instant();
    (void)base::launcher_exe_path();
    if (auto status = self_update::finish_pending_update(args)) {
        return *status;
    }
    // The interface language stays English here: only the window sets it, when its
    // launcher root opens, so the command line and the MCP server speak English.
    http::set_configured_proxy(settings::load_settings().proxy);
    release_selection::read_release_dates_through(code_host_cache::GithubCache::standard());
    // The code host above has read the endpoint table; a refused replacement is told
    // now, before any command or the window runs.
    for (auto const& refusal : endpoints::refused_replacements()) {
        fmt::print(stderr, "{}\n", refusal);
    }
    // A sign-in an agent started goes on here, in a process of its own.
    if (auto status = cli::run_sign_in_helper_if_asked()) {
        return *status;
    }
    std::vector<std::string> words(args.begin() + 1, args.end());
    leases::set_storage_cleanup_starter(cache_cleanup::start_cleanup_thread);
    auto status = cli::run_cli(words, {.translate = translate, .no_ai_switch = data_location::no_ai_switch});
    // A clean-up a command started finishes before the process does.
    cache_cleanup::wait_for_cleanup_threads();
    if (status) {
        return *status;
    }
    auto roles = load_window_roles();
    if (!roles) {
        fmt::print(stderr, "{}\n", roles.error());
        return 1;
    }
    // What waits in the telemetry outbox goes out while the window opens; the window's
    // quit road tries once more, briefly, when it closes.
    telemetry::start_upload_in_background();
    return (*roles)->run_window(process_start_instant());
}

}  // namespace varneth::startup
