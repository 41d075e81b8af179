// The `versions` and `install` commands: the release list of Varneth's repository (or
// the versions installed here), and installing one release by tag or "latest". They
// choose what to call and print it; the releases service does the fetching, checking
// and unpacking.
// Thread rule: the main thread only.
#include "cli/args.hpp"
#include "cli/runners.hpp"
#include "cli/command.hpp"
#include "cli/output.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "cli/progress_line.hpp"
#include "game/install/release_install.hpp"
#include "game/instances/lookup.hpp"
#include "game/instances/installed_version.hpp"
#include "game/version_store/version_store.hpp"
#include "game/versions/installed_versions.hpp"
#include "game/code_host_cache/github_cache.hpp"

namespace varneth::cli {

namespace {

using nlohmann::ordered_json;

bool contains(std::vector<std::string> const& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

ordered_json release_row(install::ReleaseRecord const& release) {
    ordered_json row = ordered_json::object();
    row["tag"] = release.tag;
    row["name"] = release.title;
    row["date"] = release.date;
    row["prerelease"] = release.prerelease;
    row["available_here"] = release.asset.has_value();
    row["installed"] = contains(versions::installed_versions(), release.tag);
    return row;
}

RunResult list_releases(bool json) {
    auto releases = TRY(release_selection::fetch_game_releases(code_host_cache::GithubCache::standard()));
    if (json) {
        auto rows = ordered_json::array();
        for (auto const& release : releases) {
            rows.push_back(release_row(release));
        }
        TRY(print_json(rows));
        return 0u;
    }
    auto installed = versions::installed_versions();
    for (auto const& release : releases) {
        std::string_view status;
        if (contains(installed, release.tag)) {
            status = "installed";
        } else if (!release.asset) {
            status = "no build for this platform";
        }
        // The tag and the date come from the code host: printed as text, never obeyed.
        print_text(fmt::format("{:<15} {}  {}\n", release.tag, release.date, status));
    }
    return 0u;
}

// The version the selected instance plays, when it is installed; a Java instance, a
// recorded version that is gone and an empty versions folder give none.
std::optional<std::string> selected_version() {
    auto chosen = instances::installed_version_for_instance(instances::current_instance());
    return chosen ? std::optional<std::string>(std::move(*chosen)) : std::nullopt;
}

std::string_view prepared_state(std::string_view name) {
    if (!versions::refresh_prepared_status(name)) {
        return "not prepared";
    }
    return versions::version_has_sounds(name) ? "prepared" : "prepared, no sounds (prepare again)";
}

RunResult list_installed(bool json) {
    auto installed = versions::installed_versions();
    auto selected = selected_version();
    if (json) {
        ordered_json object = ordered_json::object();
        object["installed"] = installed;
        object["selected"] = selected ? ordered_json(*selected) : ordered_json(nullptr);
        TRY(print_json(object));
        return 0u;
    }
    if (installed.empty()) {
        fmt::print("No version is installed.\n");
    }
    for (auto const& name : installed) {
        auto label = version_store::developer_build_label(name).value_or(name);
        print_text(fmt::format("{} {}  {}\n", selected == name ? "*" : " ", label, prepared_state(name)));
    }
    std::fflush(stdout);
    return 0u;
}

}  // namespace

RunResult run_versions(Command const& command, bool json) {
    return command[release_args::installed] ? list_installed(json) : list_releases(json);
}

RunResult run_install(Command const& command, bool json) {
    auto const& tag = command[release_args::tag];
    // The install reports a fraction, not lines: one percentage rewritten in place shows it.
    auto progress = terminal_percent_progress("Installing " + tag);
    auto name = TRY(install::install_version_command(code_host_cache::GithubCache::standard(), tag, progress));
    bool prepared = versions::refresh_prepared_status(name);
    if (json) {
        ordered_json object = ordered_json::object();
        object["installed"] = name;
        object["prepared"] = prepared;
        TRY(print_json(object));
        return 0u;
    }
    if (prepared) {
        fmt::print("Installed {}. It is prepared already, from another installed version.\n", name);
    } else {
        fmt::print("Installed {0}. Prepare it next: varneth-launcher prepare --version {0}\n", name);
    }
    std::fflush(stdout);
    return 0u;
}

}  // namespace varneth::cli
