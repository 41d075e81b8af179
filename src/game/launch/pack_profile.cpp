#include "game/launch/pack_profile.hpp"

#include <sys/stat.h>

#include <algorithm>

#include "base/files.hpp"
#include "base/json_record.hpp"

#include <nlohmann/json.hpp>
#include "services/data_location/paths.hpp"
#include "services/i18n/i18n.hpp"
#include "game/instances/store.hpp"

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
    // The player's options are a courtesy: a home without them starts with defaults.
    if (auto bytes = base::read_whole_file(source)) {
        best_effort(base::write_file_atomic(options, *bytes));
    }
}

// The port's pack.json must at least be a JSON object before its mods are touched.
// FIXME: the port's record is read with pack porting's own reader once it lands.
Result<void> check_port_pack(fs::path const& profile) {
    fs::path file = profile / "pack.json";
    auto text = TRY(base::read_whole_file(file, base::k_record_file_limit));
    auto json = base::parse_json(text);
    if (!json) {
        return fail("{}: {}", file.string(), json.error());
    }
    if (!json->is_object()) {
        return fail("{}: expected a JSON object", file.string());
    }
    return {};
}

Result<void> apply_carried_mods(leases::GameCommand&, fs::path const& profile) {
    (void)carried_mod_folders(profile);
    // FIXME: the carried mods, resource pack and new-world data packs are installed
    // here once pack porting lands; until then a port can't be played.
    return fail(std::string(i18n::tr("Playing a ported pack needs pack porting, which isn't built yet.")));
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
