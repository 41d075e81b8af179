// A data folder set up as a user's would be before a move: three roots recorded in a
// private location file (the build root inside the launcher root), records that name
// paths inside them, the server runtime's links, an internal link, shared game files and
// instance caches. A stand-in `ps` that shows nothing runs first on a private PATH, and a
// manifest records every path below a root with its type, mode and digest or link text.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>

#include "base/digest.hpp"
#include "base/files.hpp"
#include "services/data_location/data_location.hpp"
#include "services/data_location/location_file.hpp"
#include "services/data_location/paths.hpp"
#include "runs/relocation/move.hpp"
#include "support/stand_in.hpp"
#include "support/temp_root.hpp"

namespace varneth::relocation {

namespace fs = std::filesystem;

// Relative path → "d 755", "f 640 <sha256>" or "l 777 <link text>".
using Manifest = std::map<std::string, std::string>;

inline Manifest manifest_of(fs::path const& root) {
    Manifest manifest;
    if (!fs::exists(root)) return manifest;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        struct stat info {};
        EXPECT_EQ(::lstat(it->path().c_str(), &info), 0);
        std::string mode = fmt::format("{:o}", info.st_mode & 07777);
        std::string key = it->path().lexically_relative(root).string();
        if (S_ISLNK(info.st_mode)) {
            manifest[key] = "l " + fs::read_symlink(it->path()).string();
        } else if (S_ISDIR(info.st_mode)) {
            manifest[key] = "d " + mode;
        } else {
            manifest[key] = "f " + mode + " " + base::file_digest_hex(base::DigestKind::Sha256, it->path()).value();
        }
    }
    return manifest;
}

class MoveTest : public ::testing::Test {
protected:
    MoveTest() : bin(root.path() / "bin") {
        root.env().unset(data_location::k_launcher_home_variable);
        root.env().unset(data_location::k_varneth_home_variable);
        bin.add("ps", "exit 0");
        bin.put_first_on_path(root.env());
        reset();
    }
    ~MoveTest() override { reset(); }

    static void reset() {
        data_location::set_data_roots_bypass(false);
        data_location::reset_data_roots_cache();
        data_location::set_data_location_problem(std::nullopt);
    }

    fs::path location_file() const {
        return root.path() / "home/.config/varneth-launcher-location/location.json";
    }
    data_location::Roots old_roots() const {
        return {root.path() / "data/launcher", root.path() / "data/game", root.path() / "data/launcher/build"};
    }
    fs::path launcher() const { return old_roots().launcher; }
    fs::path game() const { return old_roots().game; }

    void put(fs::path const& path, std::string const& bytes, mode_t mode = 0644) {
        fs::create_directories(path.parent_path());
        root.write(path.lexically_relative(root.path()), bytes);
        fs::permissions(path, static_cast<fs::perms>(mode));
    }
    void link(fs::path const& path, fs::path const& target) {
        fs::create_directories(path.parent_path());
        fs::create_symlink(target, path);
    }

    // The roots recorded, with everything a move must carry over or leave out.
    void make_fixture() {
        auto const l = launcher();
        auto const g = game();
        fs::create_directories(l);
        fs::create_directories(g);
        fs::create_directories(location_file().parent_path());
        ASSERT_TRUE(data_location::write_location_file(location_file(), old_roots()));
        put(l / "settings.json",
            fmt::format(R"({{"language": "en", "minecraft_dir": "{}/linked-minecraft", "server_dir": "{}/servers", )"
                        R"("background": "{}/pictures/sky.png", "keep": "{}/x"}})",
                        l.string(), g.string(), l.string(), (root.path() / "elsewhere").string()),
            0600);
        put(l / "instances.json",
            fmt::format(R"({{"instances": {{"alpha": {{"name": "Alpha", "java": {{"minecraft": "1.21", "home": "{}/java/17"}}}}}}}})",
                        l.string()));
        put(l / "servers.json", fmt::format(R"([{{"name": "Home", "dir": "{}/servers/home", "host": "h"}}])", g.string()));
        put(l / "pictures/sky.png", std::string(70000, 's'), 0640);
        put(l / "linked-minecraft/libraries/lib.jar", "lib");
        put(l / "linked-minecraft/assets/index.json", "{}");
        put(l / "linked-minecraft/versions/1.20.1/1.20.1.jar", "jar");
        put(l / "linked-minecraft/versions/1.20.1/1.20.1.json", "{}");
        put(l / "server-runtime/releases/r1/bin/varneth-server", "#!/bin/sh\n", 0755);
        put(l / "server-runtime/game-files/varneth-client/client.bin", "client");
        link(l / "server-runtime/current", l / "server-runtime/releases/r1");
        link(l / "server-runtime/releases/r1/.local/varneth-client", l / "server-runtime/game-files/varneth-client");
        put(l / "notes/a/b.txt", "b");
        link(l / "notes/a/c/to-b", "../b.txt");
        put(l / "build/native/out.bin", "built", 0755);
        put(g / "instances/alpha/saves/World/level.dat", "level");
        put(g / "instances/alpha/.varneth-cache/big.bin", "cache");
        put(g / "ports/p/home/.varneth-cache/c", "cache");
        put(g / "ports/p/home/options.txt", "o");
        fs::permissions(g / "instances/alpha/saves", static_cast<fs::perms>(0750));
    }

    // What the move leaves out of the copy.
    static bool skipped(std::string const& relative) {
        for (auto const* prefix : {"launcher/linked-minecraft/libraries", "launcher/linked-minecraft/assets",
                                   "launcher/linked-minecraft/versions/1.20.1/1.20.1.jar",
                                   "game/instances/alpha/.varneth-cache", "game/ports/p/home/.varneth-cache"}) {
            std::string p = prefix;
            if (relative == p || relative.starts_with(p + "/")) return true;
        }
        return false;
    }

    // The manifest of both old roots under "launcher/" and "game/".
    Manifest old_manifest() const {
        Manifest all;
        for (auto const& [name, folder] : {std::pair{"launcher", launcher()}, std::pair{"game", game()}}) {
            for (auto const& [key, value] : manifest_of(folder)) all[std::string(name) + "/" + key] = value;
        }
        return all;
    }

    // What the target should hold after a move: the old manifest without the skipped
    // files, with the launcher's own links pointing into the target, and the records
    // whose paths were rewritten compared by presence only.
    Manifest expected_target(Manifest const& old, fs::path const& target) const {
        Manifest expected;
        for (auto const& [key, value] : old) {
            if (skipped(key)) continue;
            expected[key] = value;
        }
        auto const sr = target / "launcher/server-runtime";
        expected["launcher/server-runtime/current"] = "l " + (sr / "releases/r1").string();
        expected["launcher/server-runtime/releases/r1/.local/varneth-client"] =
            "l " + (sr / "game-files/varneth-client").string();
        for (auto const* record : {"launcher/settings.json", "launcher/instances.json", "launcher/servers.json"}) {
            expected.erase(record);
        }
        return expected;
    }

    static Manifest without_records(Manifest manifest) {
        for (auto const* record : {"launcher/settings.json", "launcher/instances.json", "launcher/servers.json"}) {
            EXPECT_TRUE(manifest.count(record)) << record;
            manifest.erase(record);
        }
        return manifest;
    }

    testing::TempRoot root;
    testing::StandInPath bin;
};

}  // namespace varneth::relocation
