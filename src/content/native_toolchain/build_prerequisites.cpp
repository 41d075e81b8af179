/*
 * Probes the computer by running cc and pkg-config and turns the failed probes into one message.
 * check_build_libraries gathers the missing names in a fixed order, then passes the os-release
 * text to install_hint, which chooses advice by the distribution's ID and ID_LIKE. Nothing is kept
 * between calls, so a check made after an install sees the new tools.
 */
#include "content/native_toolchain/build_prerequisites.hpp"

#include <array>
#include <vector>

#include "base/files.hpp"
#include "base/process.hpp"

namespace varneth::native_toolchain {

namespace {

struct Family {
    std::vector<std::string_view> names;
    std::string_view mods_command;
    std::string_view game_command;
};

// Order matters: the first family that matches gives the command, and the first entry also serves
// as the example for unknown distributions, so Debian has to stay in front.
std::array<Family, 4> const k_families{{
    {{"debian", "ubuntu"}, "sudo apt install build-essential",
     "sudo apt install build-essential pkg-config libasound2-dev libudev-dev"},
    {{"fedora", "rhel"}, "sudo dnf install gcc glibc-devel",
     "sudo dnf install gcc pkgconf-pkg-config alsa-lib-devel systemd-devel"},
    {{"arch"}, "sudo pacman -S --needed base-devel", "sudo pacman -S --needed base-devel alsa-lib systemd-libs"},
    {{"suse", "opensuse"}, "sudo zypper install gcc glibc-devel",
     "sudo zypper install gcc pkg-config alsa-devel libudev-devel"},
}};

// The rest of the first line that starts with "{key}=", quotes at either end removed.
std::string os_release_value(std::string_view text, std::string_view key) {
    while (!text.empty()) {
        auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        // The "=" must follow the key directly, so a search for ID passes over the ID_LIKE line.
        if (line.size() > key.size() && line.starts_with(key) && line[key.size()] == '=') {
            std::string_view value = line.substr(key.size() + 1);
            while (value.starts_with('"')) {
                value.remove_prefix(1);
            }
            while (value.ends_with('"')) {
                value.remove_suffix(1);
            }
            return std::string(value);
        }
    }
    return {};
}

// Compares whole words and minds their case: "Debian" does not match "debian". ID is tried first,
// then each word of ID_LIKE, which is how linuxmint with "ubuntu debian" gets the apt command.
bool os_release_matches(std::string_view id, std::string_view id_like, std::vector<std::string_view> const& names) {
    auto named = [&](std::string_view word) {
        return std::find(names.begin(), names.end(), word) != names.end();
    };
    if (named(id)) {
        return true;
    }
    std::size_t at = 0;
    while (at < id_like.size()) {
        auto start = id_like.find_first_not_of(" \t\r\n", at);
        if (start == std::string_view::npos) {
            break;
        }
        auto end = id_like.find_first_of(" \t\r\n", start);
        if (named(id_like.substr(start, end == std::string_view::npos ? end : end - start))) {
            return true;
        }
        at = end == std::string_view::npos ? id_like.size() : end;
    }
    return false;
}

std::string install_hint(std::string_view os_release, BuildCheck check) {
    std::string id = os_release_value(os_release, "ID");
    std::string id_like = os_release_value(os_release, "ID_LIKE");
    auto command = [check](Family const& family) {
        return check == BuildCheck::Game ? family.game_command : family.mods_command;
    };
    // Asked before the families, because SteamOS names arch in ID_LIKE and would otherwise be
    // given a pacman command.
    if (id == "steamos") {
        return "SteamOS ships without them and its system is read-only, so native mods can't be built on it yet.";
    }
    if (id == "nixos") {
        return "On NixOS they are only visible inside a shell that provides them: run `nix-shell` in the launcher's "
               "folder (its shell.nix has these packages), then build again.";
    }
    for (auto const& family : k_families) {
        if (os_release_matches(id, id_like, family.names)) {
            return "Install them in a terminal, then build again:\n" + std::string(command(family));
        }
    }
    return "Install them with your distribution's package manager, then build again (on Debian, Ubuntu or Mint: " +
           std::string(command(k_families[0])) + ").";
}

}  // namespace

bool command_succeeds(std::string_view program, std::initializer_list<std::string_view> args) {
    // With no standard input, a program that tries to read finds the end at once and can't hold up
    // the check.
    base::ChildSpec spec{.program = std::string(program), .stdin_ = base::Stdio::Null};
    for (auto arg : args) {
        spec.args.emplace_back(arg);
    }
    auto run = base::run_capture(std::move(spec));
    return run && run->status.succeeded();
}

std::optional<std::string> check_build_libraries(BuildCheck check, std::filesystem::path const& os_release) {
    std::vector<std::string_view> missing;
    bool compiler = command_succeeds("cc", {"--version"});
    // Without a compiler the header probe would fail too, so the headers are named only when cc
    // itself runs.
    if (!compiler) {
        missing.push_back("a C compiler (cc)");
    } else if (!command_succeeds("cc", {"-fsyntax-only", "-x", "c", "-include", "stdint.h", "/dev/null"})) {
        missing.push_back("the C library's headers");
    }
    if (check == BuildCheck::Game) {
        bool pkg_config = command_succeeds("pkg-config", {"--version"});
        if (!pkg_config) {
            missing.push_back("pkg-config");
        }
        // With pkg-config missing, neither library can be looked up, so both are listed without a
        // further probe.
        if (!pkg_config || !command_succeeds("pkg-config", {"--exists", "alsa"})) {
            missing.push_back("ALSA's development files");
        }
        if (!pkg_config || !command_succeeds("pkg-config", {"--exists", "libudev"})) {
            missing.push_back("libudev's development files");
        }
    }
    if (missing.empty()) {
        return std::nullopt;
    }
    // An unreadable file becomes empty text, which has no ID and so ends in the general hint.
    std::string text = base::read_whole_file(os_release).value_or(std::string());
    std::string names;
    for (auto name : missing) {
        names += names.empty() ? "" : ", ";
        names += name;
    }
    return "Native mods need these to build the game on Linux, and this computer lacks them: " + names + ". " +
           install_hint(text, check);
}

}  // namespace varneth::native_toolchain
