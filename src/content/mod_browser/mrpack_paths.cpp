/*
 * Decides from an entry's name alone, without looking at the disk, where in a home it may be
 * written. `override_destination` turns away names that aren't plain, then lets the rest through
 * by `AnyPath::Yes`, by a listed file name or by a listed first folder. An empty result means the
 * entry has no place there.
 */
#include "content/mod_browser/mrpack_paths.hpp"

#include <array>

namespace varneth::mod_browser {

namespace {

constexpr std::array<std::string_view, 6> k_game_folder_files = {
    "options.txt", "servers.dat", "varneth-mods.txt", "varneth-extras.txt", "varneth-graphics.txt",
    "varneth-controller.txt"};

constexpr std::array<std::string_view, 5> k_game_folders = {"saves", "config", "shaderpacks", "varneth-mods",
                                                            "resourcepacks"};

// Every component a plain name: no root, ".", "..", backslash or drive prefix.
bool is_plain_relative(std::string_view entry) {
    if (entry.empty() || entry.front() == '/') {
        return false;
    }
    std::string_view rest = entry;
    while (true) {
        auto slash = rest.find('/');
        // Without a slash left, `substr` takes the whole rest as the last part. "a//b" gives an
        // empty second part and is refused.
        auto part = rest.substr(0, slash);
        if (part.empty() || part == "." || part == ".." || part.find('\\') != std::string_view::npos ||
            part.find(':') != std::string_view::npos || part.find('\0') != std::string_view::npos) {
            return false;
        }
        if (slash == std::string_view::npos) {
            return true;
        }
        rest = rest.substr(slash + 1);
    }
}

}  // namespace

bool is_game_folder_file(std::string_view name) {
    for (auto file : k_game_folder_files) {
        if (file == name) {
            return true;
        }
    }
    return false;
}

std::optional<std::filesystem::path> override_destination(std::filesystem::path const& home, std::string_view entry,
                                                          AnyPath any_path) {
    // This comes before any join, as `home / entry` would drop `home` for an absolute entry. Only
    // the root's "mod-browser.json" is refused, not "config/mod-browser.json".
    if (entry.empty() || entry.back() == '/' || !is_plain_relative(entry) || entry == "mod-browser.json") {
        return std::nullopt;
    }
    if (any_path == AnyPath::Yes || is_game_folder_file(entry)) {
        return home / entry;
    }
    auto slash = entry.find('/');
    if (slash == std::string_view::npos) {
        return std::nullopt;
    }
    for (auto folder : k_game_folders) {
        // The whole first component must match: "configs/a.txt" isn't taken for "config".
        if (entry.substr(0, slash) == folder) {
            return home / entry;
        }
    }
    return std::nullopt;
}

}  // namespace varneth::mod_browser
