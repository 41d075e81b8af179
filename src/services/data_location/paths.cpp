/*
 * Answers where the launcher, the game and the build keep their data, trying the variables first,
 * then the roots recorded in the location file, then the user's own folders. Each lookup makes
 * that choice for itself, so one variable can move one root while the others still come from the
 * file. A location file that cannot be used does not stop a lookup: `recorded_roots` turns the
 * failure into nothing.
 */
#include "services/data_location/paths.hpp"

#include <unistd.h>

#include "base/env.hpp"
#include "base/files.hpp"
#include "game_files/extras.hpp"
#include "services/i18n/i18n.hpp"
#include "services/data_location/location_file.hpp"

namespace varneth::data_location {

namespace {

std::optional<data_location::Roots> recorded_roots() {
    auto roots = data_location::data_roots();
    if (!roots) {
        return std::nullopt;  // the start-up reports it; the lookups use the defaults
    }
    return *roots;
}

// An XDG base folder: the variable when it holds an absolute path, else the folder
// under the home folder; nothing without a home folder.
std::optional<fs::path> xdg_folder(char const* variable, char const* under_home) {
    // A relative value is passed over as if it were unset, so the result does not depend on the
    // working folder.
    if (auto value = base::env_value(variable); value && fs::path(*value).is_absolute()) {
        return fs::path(*value);
    }
    if (auto home = base::home_folder()) {
        return *home / under_home;
    }
    return std::nullopt;
}

}  // namespace

std::optional<fs::path> launcher_home_variable() {
    return base::env_value(k_launcher_home_variable);
}

std::optional<fs::path> varneth_home_variable() {
    return base::env_value(k_varneth_home_variable);
}

bool both_roots_overridden() {
    return launcher_home_variable() && varneth_home_variable();
}

std::optional<fs::path> xdg_data_home() {
    return xdg_folder("XDG_DATA_HOME", ".local/share");
}

fs::path user_data_folder() {
    if (auto data = xdg_data_home()) {
        return *data;
    }
    return base::env_value("TMPDIR").value_or("/tmp");
}

std::optional<fs::path> user_config_folder() {
    return xdg_folder("XDG_CONFIG_HOME", ".config");
}

std::optional<fs::path> user_cache_folder() {
    return xdg_folder("XDG_CACHE_HOME", ".cache");
}

fs::path launcher_home() {
    if (auto home = launcher_home_variable()) {
        return *home;
    }
    if (auto roots = recorded_roots()) {
        return roots->launcher;
    }
    return user_data_folder() / "varneth-launcher";
}

fs::path varneth_home() {
    if (auto home = varneth_home_variable()) {
        return *home;
    }
    if (auto roots = recorded_roots()) {
        return roots->game;
    }
    return user_data_folder() / "varneth";
}

// Build follows launcher when the launcher variable is set, even if the file records another build
// root. With only `VARNETH_HOME` set, game comes from the variable and the other two from the
// file.
Roots current_roots() {
    fs::path build = launcher_home();
    if (!launcher_home_variable()) {
        if (auto roots = recorded_roots()) {
            build = roots->build;
        }
    }
    return Roots{.launcher = launcher_home(), .game = varneth_home(), .build = std::move(build)};
}

fs::path build_home() {
    if (!launcher_home_variable()) {
        if (auto roots = recorded_roots()) {
            // A recorded build root returns here, before the folder is created.
            return roots->build;
        }
    }
    fs::path launcher = launcher_home();
    // A folder that can't be made can't be made canonical either; the plain path is
    // then the answer, and whoever writes there meets the failure.
    best_effort(base::create_folders(launcher));
    // Runs after the folder is created, because a missing folder has no canonical form.
    auto canonical = base::canonical_path(launcher);
    return canonical ? simplify_canonical_path(*canonical) : launcher;
}

fs::path simplify_canonical_path(fs::path const& path) {
    std::string const& text = path.native();
    // In \\?\C:\data the prefix takes indexes 0 to 3, the drive letter 4 and the colon 5, so
    // `substr(4)` leaves C:\data. The size check keeps `text[5]` in range. A path starting \\?\UNC
    // has "N" at index 5 and stays whole.
    if (text.size() >= 6 && text.starts_with("\\\\?\\") && text[5] == ':') {
        return text.substr(4);
    }
    return path;
}

fs::path logs_dir() {
    return varneth_home() / "logs";
}

bool no_ai_switch() {
    return core::read_extras(varneth_home());
}

Result<void> set_no_ai_switch(bool on) {
    // The write error is placed inside a translated sentence, so callers can show it as it is.
    if (auto written = core::write_extras(varneth_home(), on); !written) {
        return fail(i18n::tr_with("Could not save No AI: {error}", {{"error", written.error()}}));
    }
    return {};
}


}  // namespace varneth::data_location
