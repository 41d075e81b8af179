#include "runs/launch/pack_profile.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <optional>

#include "base/files.hpp"
#include "base/json_record.hpp"

#include <nlohmann/json.hpp>
#include "services/data_location/paths.hpp"
#include "services/i18n/i18n.hpp"
#include "game/instances/store.hpp"
#include "content/port/pipeline/datapacks.hpp"
#include "content/port/pipeline/port_mods.hpp"
#include "content/port/pipeline/staging.hpp"
#include "port_pack/port_records.hpp"

namespace varneth::launch {

namespace fs = std::filesystem;

namespace {

bool same_path(fs::path const& a, fs::path const& b) {
    return a.lexically_normal() == b.lexically_normal();
}

bool holds_regular_file(fs::path const& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

void seed_options(fs::path const& home) {
    struct stat status {};
    fs::path options = home / "options.txt";
    fs::path source = data_location::varneth_home() / "options.txt";
    if (::lstat(options.c_str(), &status) == 0 || !holds_regular_file(source)) {
        return;
    }
    // The player's options are a courtesy: a home without them starts with defaults, as
    // one does whose options are past the records' cap (a few KiB is what the game writes).
    if (auto bytes = base::read_whole_file(source, base::k_record_file_limit)) {
        best_effort(base::write_file_atomic(options, *bytes));
    }
}

// A port is played only when its pack.json reads as the port's record, so a folder
// that merely looks like a port never gets its mods loaded.
Result<void> check_port_pack(fs::path const& profile) {
    TRY(port_pack::load_pack(profile / "pack.json"));
    return {};
}

// The packs of the port's "resourcepacks" staged into its home, never over a pack there.
Result<std::map<std::string, port_pack::Outcome>> stage_into_home(fs::path const& profile) {
    return port::pipeline::stage_profile_resource_packs(profile, profile / "home");
}

Result<void> apply_carried_mods(leases::GameCommand& command, fs::path const& profile) {
    namespace pipeline = port::pipeline;
    // The packages that can't load together are simply left out; the port's coverage
    // and the install say why.
    auto mods = pipeline::install_port_mods(carried_mod_folders(profile));
    std::optional<std::map<std::string, port_pack::Outcome>> staged;
    if (mods.accepted.empty()) {
        // Without a mod the port plays only for its resource packs or its data packs for
        // new worlds, so a resource pack that can't be staged is the answer here.
        staged = TRY(stage_into_home(profile));
        // Porting already unpacked the data packs into the home's new-world folder: here they are only counted.
        if (staged->empty() && pipeline::count_new_world_datapacks(profile) == 0) {
            return fail(std::string(
                i18n::tr("No content mods, data packs or resource packs are available: port the pack first.")));
        }
    }
    // Beside the mods, the resource packs are a courtesy like the options: one that can't
    // be staged leaves the game to start without it, and its outcome unwritten.
    if (!staged) {
        auto again = stage_into_home(profile);
        best_effort(again);
        if (again) staged = std::move(*again);
    }
    if (staged) {
        // The record of what was staged reads back as empty when it is missing.
        best_effort(port_pack::write_resource_pack_table(profile / "profile-resourcepacks.json", {*staged}));
    }
    TRY(apply_pack_home(command, profile));
    for (auto const& path : mods.accepted) {
        command.args.push_back("--dev-mod");
        command.args.push_back(path.string());
    }
    return {};
}

}  // namespace

Result<void> apply_pack_home(leases::GameCommand& command, fs::path const& pack) {
    fs::path home = pack / "home";
    TRY(base::create_folders(home));
    seed_options(home);
    command.cwd = home;
    command.set_env("VARNETH_HOME", home.string());
    return {};
}

std::vector<fs::path> carried_mod_folders(fs::path const& profile) {
    std::vector<fs::path> folders;
    auto names = base::utf8_entry_names(profile / "mods");
    if (!names) {
        return folders;
    }
    for (auto const& name : *names) {
        fs::path carry = profile / "mods" / name / "carry";
        if (holds_regular_file(carry / "varneth-mod.toml")) {
            folders.push_back(std::move(carry));
        }
    }
    std::sort(folders.begin(), folders.end());
    return folders;
}

Result<void> apply_instance_profile(leases::GameCommand& command, fs::path const& profile) {
    fs::path parent = profile.lexically_normal().parent_path();
    if (parent.filename().empty()) {
        parent = parent.parent_path();
    }
    fs::path home = data_location::varneth_home();
    if (same_path(parent, instances::ports_dir())) {
        TRY(check_port_pack(profile));
        return apply_carried_mods(command, profile);
    }
    if (same_path(parent, home / "varneth-packs") || instances::read_pack_folder(profile)) {
        return apply_pack_home(command, profile);
    }
    return apply_carried_mods(command, profile);
}

}  // namespace varneth::launch
