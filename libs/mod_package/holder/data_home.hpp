// How one of Varneth's own programs will read a prepared command: which folder it plays
// in, where its data home is, which extra mod folders it was given and its other
// options. Nothing is started and nothing on disk is touched: the answer follows from
// the command, the launcher's own environment and its current folder.
// Thread rule: any thread (reads the environment, which must not change meanwhile).
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace varneth::mod_package::holder {

// One change a command makes to the environment it inherits: a variable set to a
// value, or removed (no value). Later changes of one name win.
struct EnvChange {
    std::string name;
    std::optional<std::string> value;
    bool operator==(EnvChange const&) const = default;
};

// What the child will see of a variable: the command's own last change of it, else
// the launcher's value; only a present, non-empty value counts.
std::optional<std::string> seen_by_child(std::span<EnvChange const> changes, std::string_view name);

// The command's own last change of a variable: nothing when it does not mention it,
// else the set value or a removal (an empty optional inside).
std::optional<std::optional<std::string>> own_change(std::span<EnvChange const> changes, std::string_view name);

// The parts of a prepared command the reading needs.
struct CommandView {
    std::span<std::string const> args{};
    std::span<EnvChange const> env{};
    std::optional<std::filesystem::path> cwd{};
};

// The folder a command runs in, made absolute against the launcher's current folder:
// "." when it names none; links are not resolved and ".." is kept, "." parts dropped.
// An empty folder is "cannot make an empty path absolute".
Result<std::filesystem::path> absolute_working_folder(std::optional<std::filesystem::path> const& cwd);

struct GameOption {
    enum class Kind { Flag, Valued, Dedicated };
    Kind kind = Kind::Flag;
    std::string text{};  // the flag or option word; empty for Dedicated
    std::string value{};  // the value of a valued option
    std::vector<std::string> dedicated{};  // everything after "--dedicated"
    bool operator==(GameOption const&) const = default;
};

struct GameArgs {
    std::filesystem::path game_dir;
    std::filesystem::path home;
    std::vector<std::filesystem::path> dev_mods;
    std::vector<GameOption> options;
};

// Failures (the reading refuses the whole command): "cannot make an empty path
// absolute", "game arguments must be valid UTF-8", or the text of an option that has
// no value after it ("--home").
Result<GameArgs> data_home(CommandView const& command);

// True when the command only asks for help or the launch interface ("-h", "--help",
// "--launch-api"): such a run reads no mods and needs no folders.
bool asks_for_help(GameArgs const& args);

// The file of a package's Java jar in `folder`: the jar entry's name with ".jar".
std::filesystem::path data_home_entry(std::string_view jar, std::filesystem::path const& folder);

}  // namespace varneth::mod_package::holder
