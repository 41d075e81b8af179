// The `update` command: looks for a Varneth release newer than every installed version
// and a launcher release newer than this launcher, and installs them, or with
// `--check` only reports them. The update check, the install and the launcher's
// download and replacement are the releases service's; this runner chooses what to
// call and prints it.
// Thread rule: the main thread only.
#include "cli/args.hpp"
#include "cli/runners.hpp"
#include "cli/command.hpp"
#include "cli/output.hpp"

#include <fmt/core.h>

#include <cstdio>
#include <nlohmann/json.hpp>

#include "cli/progress_line.hpp"
#include "game/install/release_install.hpp"
#include "game/releases/code_host.hpp"
#include "game/versions/version_tags.hpp"
#include "game/code_host_cache/github_cache.hpp"
#include "game/self_update/update_check.hpp"
#include "game/self_update/update_stage.hpp"

namespace varneth::cli {

namespace {

using nlohmann::ordered_json;

// Flushing after the newline gets the sentence out before a long download or install begins, even
// when stdout is a pipe and therefore buffered in blocks.
template <typename... Args>
void print_line(fmt::format_string<Args...> format, Args&&... args) {
    fmt::print(format, std::forward<Args>(args)...);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Both release keys are always present, and null stands for no newer release, so a reader of the
// JSON can tell that from a missing key.
RunResult print_check(self_update::UpdateCheck const& check) {
    ordered_json object = ordered_json::object();
    object["varneth"] = check.game ? ordered_json(check.game->tag) : ordered_json(nullptr);
    // The Varneth tag is printed as it stands, but the launcher's is first reduced to its version.
    // A tag that yields no version also ends as null.
    std::optional<std::string> launcher;
    if (check.launcher) {
        launcher = versions::launcher_tag_version(check.launcher->tag);
    }
    object["launcher"] = launcher ? ordered_json(*launcher) : ordered_json(nullptr);
    object["launcher_current"] = std::string(self_update::launcher_version());
    TRY(print_json(object));
    return 0u;
}

// An absent release is a success, not an error. With `check_only` the function returns before the
// install call, so nothing is changed.
Result<void> report_varneth(std::optional<install::ReleaseRecord> const& release, bool check_only) {
    if (!release) {
        print_line("Varneth: up to date.");
        return {};
    }
    if (check_only) {
        print_line("Varneth: {} is available.", release->tag);
        return {};
    }
    auto progress = terminal_percent_progress("Installing " + release->tag);
    // The name printed afterwards is the one the install returns, not the tag. A failed install
    // returns here, so the "installed" line is never printed for it.
    auto name =
        TRY(install::install_version_command(code_host_cache::GithubCache::standard(), release->tag,
                                             progress, install::InstallMode::Update));
    print_line("Varneth: installed {}.", name);
    return {};
}

Result<void> report_launcher(std::optional<install::ReleaseRecord> const& release,
                             bool check_only) {
    auto running = self_update::launcher_version();
    if (!release) {
        print_line("Launcher: {} is up to date.", running);
        return {};
    }
    // This text is used only in messages; the download is given the release record itself. A tag
    // without a version leaves it empty.
    std::string version = versions::launcher_tag_version(release->tag).value_or("");
    if (check_only) {
        print_line("Launcher: {} is available (this is {}).", version, running);
        return {};
    }
    // Asked only after the `check_only` return, so `--check` reports the newer launcher either
    // way. Declining here still counts as success, and the command exits with 0.
    if (!self_update::self_update_env_allows()) {
        print_line("Launcher: {} is available; this build does not replace itself.", version);
        return {};
    }
    TRY(self_update::download_launcher_update(self_update::LauncherUpdateSetup::standard(), *release,
                                              terminal_percent_progress("Updating the launcher to " + version)));
    print_line("Launcher: updated to {}. Restart the launcher to use it.", version);
    return {};
}

}  // namespace

RunResult run_update(Command const& command, bool json) {
    bool check_only = command[update_args::check];
    // One call answers for both the game and the launcher, so a failure here ends the command
    // before anything is printed or installed.
    auto check = self_update::launcher_release_assets();
    if (!check) {
        return fail("Could not check for updates: {}", releases::code_host_failure_text(check.error()));
    }
    // JSON needs both flags: a run that installs prints its sentences even when `json` is set.
    if (check_only && json) {
        return print_check(*check);
    }
    // The order matters: a failed Varneth install returns here, and the launcher is then neither
    // reported nor replaced.
    TRY(report_varneth(check->game, check_only));
    TRY(report_launcher(check->launcher, check_only));
    return 0u;
}

}  // namespace varneth::cli
