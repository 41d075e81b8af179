/*
 * Works out from a command's arguments, environment changes and working folder which data home and
 * game folder the game would use, along with its dev mods and remaining options. data_home first
 * makes the working folder absolute, because relative paths are joined to it, then derives a
 * default home from the environment, and last walks the arguments, which may override both
 * folders. Problems come back as a failed Result. The functions share no state; asks_for_help only
 * reads the options that data_home collected.
 */
#include "mod_package/holder/data_home.hpp"

#include <algorithm>
#include <array>

#include "base/env.hpp"
#include "base/text.hpp"

namespace varneth::mod_package::holder {

namespace fs = std::filesystem;

namespace {

// Words that stand alone. Any other word, apart from the help words and --dedicated, takes the
// next argument as its value, so a flag left out here would swallow its neighbour.
constexpr std::array<std::string_view, 15> k_flags = {
    "--creative",    "--no-pause",    "--headless",      "--in-frame",          "--offscreen",
    "--profile",     "--control",     "--pregen",        "--game-tests",        "--fullscreen",
    "--test-terrain", "--session-stdin", "--server-thread", "--no-server-thread", "--developer-single-player"};

constexpr std::array<std::string_view, 3> k_help_flags = {"-h", "--help", "--launch-api"};

template <std::size_t N>
bool one_of(std::array<std::string_view, N> const& list, std::string_view word) {
    return std::find(list.begin(), list.end(), word) != list.end();
}

}  // namespace

// The outer optional is empty when no change names the variable; the inner one is empty when a
// change gives it no value. Searching from the back lets the last of several changes win.
std::optional<std::optional<std::string>> own_change(std::span<EnvChange const> changes, std::string_view name) {
    for (auto each = changes.rbegin(); each != changes.rend(); ++each) {
        if (each->name == name) {
            return each->value;
        }
    }
    return std::nullopt;
}

std::optional<std::string> seen_by_child(std::span<EnvChange const> changes, std::string_view name) {
    std::optional<std::string> value;
    if (auto change = own_change(changes, name)) {
        // A change without a value ends the matter here: the launcher's own environment is not
        // consulted.
        value = *change;
    } else {
        value = base::env_raw(std::string(name).c_str());
    }
    // Empty counts as unset, so an empty XDG_DATA_HOME falls through to the user's home.
    if (value && value->empty()) {
        return std::nullopt;
    }
    return value;
}

Result<fs::path> absolute_working_folder(std::optional<fs::path> const& cwd) {
    fs::path folder = cwd.value_or(".");
    if (folder.empty()) {
        return fail("cannot make an empty path absolute");
    }
    fs::path joined = folder;
    if (!folder.is_absolute()) {
        std::error_code error;
        auto here = fs::current_path(error);
        if (error) {
            return fail(error.message());
        }
        joined = here / folder;
    }
    fs::path answer;
    // Drops "." and empty parts, turning /srv/./game/ into /srv/game. Parts named ".." are kept.
    for (auto const& part : joined) {
        if (part != "." && !part.empty()) {
            answer /= part;
        }
    }
    return answer;
}

Result<GameArgs> data_home(CommandView const& command) {
    fs::path work = TRY(absolute_working_folder(command.cwd));

    auto user_home = seen_by_child(command.env, "HOME");
    if (!user_home) {
        user_home = seen_by_child(command.env, "USERPROFILE");
    }
    fs::path base;
    if (auto xdg = seen_by_child(command.env, "XDG_DATA_HOME")) {
        base = *xdg;
    } else if (user_home) {
        base = fs::path(*user_home) / ".local/share";
    } else {
        // The launcher's own temporary folder, not the command's.
        base = base::env_raw("TMPDIR").value_or("/tmp");
    }

    for (auto const& argument : command.args) {
        if (!base::is_valid_utf8(argument)) {
            return fail("game arguments must be valid UTF-8");
        }
    }

    GameArgs answer;
    auto own_home = seen_by_child(command.env, "VARNETH_HOME");
    // Joining with an absolute path replaces the left side, so work matters only for relative
    // values. VARNETH_HOME is the home itself, with no "varneth" added.
    answer.home = own_home ? work / *own_home : work / (base / "varneth");
    answer.game_dir = work;

    auto const& args = command.args;
    for (std::size_t at = 0; at < args.size(); ++at) {
        std::string const& word = args[at];
        // Help ends the reading, so a later option with no value is not reported.
        if (one_of(k_help_flags, word)) {
            answer.options.push_back({.kind = GameOption::Kind::Flag, .text = word});
            break;
        }
        if (word == "--dedicated") {
            answer.options.push_back(
                {.kind = GameOption::Kind::Dedicated, .dedicated = {args.begin() + static_cast<long>(at) + 1, args.end()}});
            break;
        }
        if (one_of(k_flags, word)) {
            answer.options.push_back({.kind = GameOption::Kind::Flag, .text = word});
            continue;
        }
        if (at + 1 >= args.size()) {
            // The bare option alone would read as if it were the whole complaint.
            return fail("missing value after {}", word);
        }
        // Moves past the value as well, so it is not read as an option, even if it starts with
        // dashes.
        std::string const& value = args[++at];
        if (word == "--home") {
            answer.home = work / value;
        } else if (word == "--gameDir" || word == "--game-dir") {
            answer.game_dir = work / value;
        } else if (word == "--dev-mod") {
            answer.dev_mods.push_back(work / value);
        } else {
            // Unknown options are kept with their value and not refused.
            answer.options.push_back({.kind = GameOption::Kind::Valued, .text = word, .value = value});
        }
    }
    return answer;
}

// Looks only at flags, so a help word that was another option's value, or came after --dedicated,
// does not count.
bool asks_for_help(GameArgs const& args) {
    return std::any_of(args.options.begin(), args.options.end(), [](GameOption const& option) {
        return option.kind == GameOption::Kind::Flag && one_of(k_help_flags, option.text);
    });
}

fs::path data_home_entry(std::string_view jar, fs::path const& folder) {
    // Appends to the text, so dots in the name survive: "a.1" becomes "a.1.jar".
    return folder / (std::string(jar) + ".jar");
}

}  // namespace varneth::mod_package::holder
