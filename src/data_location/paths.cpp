#include "data_location/paths.hpp"

#include <unistd.h>


#include "base/env.hpp"
#include "base/files.hpp"
#include "core/extras.hpp"
#include "data_location/location_file.hpp"

namespace varneth::data_location {

namespace {

std::optional<data_location::Roots> recorded_roots() {
    auto roots = data_location::data_roots();
    if (!roots) {
        return std::nullopt;  // the start-up reports it; the lookups use the defaults
    }
    return *roots;
}

}  // namespace

fs::path user_data_folder() {
    if (auto data = base::env_value("XDG_DATA_HOME"); data && fs::path(*data).is_absolute()) {
        return *data;
    }
    if (auto home = base::home_folder()) {
        return *home / ".local/share";
    }
    return base::env_value("TMPDIR").value_or("/tmp");
}

fs::path launcher_home() {
    if (auto home = base::env_value("VARNETH_LAUNCHER_HOME")) {
        return *home;
    }
    if (auto roots = recorded_roots()) {
        return roots->launcher;
    }
    return user_data_folder() / "varneth-launcher";
}

fs::path varneth_home() {
    if (auto home = base::env_value("VARNETH_HOME")) {
        return *home;
    }
    if (auto roots = recorded_roots()) {
        return roots->game;
    }
    return user_data_folder() / "varneth";
}

fs::path build_home() {
    if (!base::env_value("VARNETH_LAUNCHER_HOME")) {
        if (auto roots = recorded_roots()) {
            return roots->build;
        }
    }
    fs::path launcher = launcher_home();
    // A folder that can't be made can't be made canonical either; the plain path is
    // then the answer, and whoever writes there meets the failure.
    best_effort(base::create_folders(launcher));
    auto canonical = base::canonical_path(launcher);
    return canonical ? simplify_canonical_path(*canonical) : launcher;
}

fs::path simplify_canonical_path(fs::path const& path) {
    std::string const& text = path.native();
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
    if (auto written = core::write_extras(varneth_home(), on); !written) {
        return fail("Could not save No AI: {}", written.error());
    }
    return {};
}


}  // namespace varneth::data_location
