// The instances other launchers keep on this computer (the official launcher, Prism
// Launcher, MultiMC, ATLauncher, the Modrinth App, the CurseForge app), found by
// reading their own records. Reading only: nothing in another launcher's folders is
// ever changed here.
// Thread rule: any thread; plain reads.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace varneth::instances {

namespace fs = std::filesystem;

struct OtherInstance {
    // Its name in its launcher.
    std::string name{};
    // Its game folder.
    fs::path game{};
    // The Minecraft version, when its launcher records one.
    std::optional<std::string> minecraft{};
    // The loader's name in lower case and its version.
    std::optional<std::pair<std::string, std::string>> loader{};
    // The launcher that keeps it.
    std::string launcher{};
    // Its game folder is shared with other instances of that launcher.
    bool shared = false;
};

// The user's home, data and configuration folders.
struct UserFolders {
    fs::path home;
    fs::path data;
    fs::path config;
};

// From HOME and the XDG variables; nothing when the home folder is unknown.
std::optional<UserFolders> user_folders();

// The folders the known launchers keep their instances in, in search order.
std::vector<fs::path> launcher_search_folders(UserFolders const& folders);

// The instances in one folder: a launcher's own folder, a folder of instances or one
// instance's folder.
std::vector<OtherInstance> find_instances_in_folder(fs::path const& folder);

// The instances of every launcher folder that exists.
std::vector<OtherInstance> find_importable_instances(UserFolders const& folders);

}  // namespace varneth::instances
