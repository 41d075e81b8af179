/*
 * Changes the `graphicsApi` setting, either in a given text without conditions or in a home's file
 * if the player left it open. The guarded path checks `options.txt`, then `varneth-graphics.txt`,
 * and writes only once neither holds a choice. A switch sends the failed home through that path
 * first and the game home second, and records a DirectX 12 change after its file is written.
 */
#include "runs/launch/api_fallback.hpp"

#include <fmt/core.h>

#include <vector>

#include "base/files.hpp"
#include "base/text.hpp"
#include "runs/launch/graphics_api_record.hpp"

namespace varneth::launch {

namespace fs = std::filesystem;

namespace {

// The views point into the caller's text, which must outlive them. A final line feed opens no
// extra line: "a\n" gives one entry, "a\n\nb" gives three.
std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        auto feed = text.find('\n');
        auto line = text.substr(0, feed);
        if (feed != std::string_view::npos && line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        lines.push_back(line);
        text = feed == std::string_view::npos ? std::string_view() : text.substr(feed + 1);
    }
    return lines;
}

}  // namespace

// The key keeps its spacing, but everything after the first colon is replaced, so "  graphicsApi :
// dx12 # x" becomes "  graphicsApi :auto". Without a matching line nothing is added.
std::string rewrite_graphics_api(std::string_view text, std::string_view value) {
    std::string out;
    while (!text.empty()) {
        auto feed = text.find('\n');
        auto line = feed == std::string_view::npos ? text : text.substr(0, feed + 1);
        text.remove_prefix(line.size());
        auto content_end = line.find_last_not_of("\r\n");
        auto content = content_end == std::string_view::npos ? std::string_view() : line.substr(0, content_end + 1);
        auto terminator = line.substr(content.size());
        auto colon = content.find(':');
        if (colon != std::string_view::npos && base::trim_white_space(content.substr(0, colon)) == "graphicsApi") {
            out += fmt::format("{}:{}{}", content.substr(0, colon), value, terminator);
        } else {
            out += line;
        }
    }
    return out;
}

Result<bool> set_home_graphics_api(fs::path const& home, std::string_view api) {
    if (auto options = base::read_whole_file(home / "options.txt", 16 << 20)) {
        for (auto line : split_lines(*options)) {
            auto colon = line.find(':');
            if (colon == std::string_view::npos) {
                continue;
            }
            auto key = base::trim_white_space(line.substr(0, colon));
            auto value = base::trim_white_space(line.substr(colon + 1));
            // Quotes are stripped so that `"vulkan"` and `vulkan` count as the same choice.
            while (value.starts_with('"')) {
                value.remove_prefix(1);
            }
            while (value.ends_with('"')) {
                value.remove_suffix(1);
            }
            if (key == "preferredGraphicsBackend" && (value == "opengl" || value == "vulkan")) {
                return false;
            }
        }
    }
    auto file = home / "varneth-graphics.txt";
    auto text = TRY(base::read_file_if_exists(file, 16 << 20)).value_or("");
    std::string out;
    bool replaced = false;
    for (auto line : split_lines(text)) {
        auto colon = line.find(':');
        if (colon != std::string_view::npos && base::trim_white_space(line.substr(0, colon)) == "graphicsApi") {
            // Any value but "auto", even an empty one, is the player's choice. Returning here
            // drops `out`, so the file stays untouched even if an earlier line was "auto".
            if (base::trim_white_space(line.substr(colon + 1)) != "auto") {
                return false;
            }
            out += fmt::format("graphicsApi:{}\n", api);
            replaced = true;
        } else {
            // Each copied line ends in a plain line feed, so CRLF endings become LF here, unlike
            // in `rewrite_graphics_api`.
            out += line;
            out += '\n';
        }
    }
    if (!replaced) {
        out += fmt::format("graphicsApi:{}\n", api);
    }
    TRY(base::create_folders(home));
    TRY(base::write_file_atomic(file, out));
    return true;
}

Result<bool> switch_to_graphics_api(fs::path const& failed_home, fs::path const& game_home, std::string_view api,
                                    std::string_view build) {
    // DirectX 12 is the one switch the player is asked about later (on Home), so it is
    // recorded beside each file it was written to; a record that can't be written only
    // loses that question.
    auto record = [&](fs::path const& home) {
        if (api != "dx12") {
            return;
        }
        // The old value can be given as "auto" because `set_home_graphics_api` returns true only
        // when the setting was "auto" or absent.
        if (auto recorded = record_graphics_api_switch(home, "auto", api, build); !recorded) {
            fmt::print(stderr, "Varneth launcher: could not record the switch to {}: {}\n", api, recorded.error());
        }
    };
    if (!TRY(set_home_graphics_api(failed_home, api))) {
        return false;
    }
    record(failed_home);
    // Compares path text only, without resolving links. If two spellings reach one folder, the
    // second call finds the value just written and returns false, so nothing is recorded twice.
    if (failed_home.lexically_normal() != game_home.lexically_normal()) {
        if (auto other = set_home_graphics_api(game_home, api); !other) {
            fmt::print(stderr, "Varneth launcher: could not switch the game home to {}: {}\n", api, other.error());
        } else if (*other) {
            record(game_home);
        }
    }
    return true;
}

}  // namespace varneth::launch
