// The arguments of the command tree as typed handles. The tree declares an argument
// through its handle and the runner reads it through the same one
// (`command[servers_args::name]`), so a mistyped name does not compile and a read gives
// the type the handle was declared with: `std::string` for a required text, `bool` for
// a flag, an optional for a value that may be absent. A family whose runners still read
// by id text lists no handles here yet.
// Thread rule: plain constants.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varneth::cli {

template <class Value>
struct Arg {
    std::string_view id;
};

using TextArg = Arg<std::optional<std::string>>;
using RequiredTextArg = Arg<std::string>;
using PathArg = Arg<std::optional<std::filesystem::path>>;
using FlagArg = Arg<bool>;
using NumberArg = Arg<std::optional<std::uint64_t>>;
using TextsArg = Arg<std::vector<std::string>>;

namespace servers_args {
inline constexpr TextArg name{"name"};
inline constexpr TextArg seed{"seed"};
inline constexpr PathArg copy_world{"copy_world"};
inline constexpr TextArg mode{"mode"};
inline constexpr TextArg difficulty{"difficulty"};
inline constexpr NumberArg max_players{"max_players"};
inline constexpr FlagArg open{"open"};
inline constexpr FlagArg offline{"offline"};
inline constexpr FlagArg check_accounts{"check_accounts"};
inline constexpr TextsArg players{"players"};
inline constexpr TextArg version{"version"};
inline constexpr FlagArg accept_eula{"accept_eula"};
inline constexpr RequiredTextArg server{"server"};
inline constexpr TextsArg args{"args"};
}  // namespace servers_args

namespace modpack_args {
inline constexpr PathArg path{"path"};
inline constexpr RequiredTextArg pack{"pack"};
inline constexpr PathArg from{"from"};
inline constexpr TextArg version{"version"};
inline constexpr FlagArg allow_jar_downloads{"allow_jar_downloads"};
}  // namespace modpack_args

namespace account_args {
inline constexpr TextArg target{"target"};
inline constexpr RequiredTextArg who{"who"};
}  // namespace account_args

namespace data_args {
inline constexpr PathArg file{"file"};
inline constexpr TextsArg kinds{"kinds"};
inline constexpr FlagArg log{"log"};
inline constexpr RequiredTextArg text{"text"};
inline constexpr FlagArg yes{"yes"};
}  // namespace data_args

namespace packs_args {
inline constexpr PathArg file{"file"};
inline constexpr TextArg instance{"instance"};
inline constexpr RequiredTextArg pack{"pack"};
}  // namespace packs_args

namespace worlds_args {
inline constexpr PathArg file{"file"};
inline constexpr TextArg instance{"instance"};
inline constexpr RequiredTextArg pack{"pack"};
inline constexpr RequiredTextArg world{"world"};
}  // namespace worlds_args

namespace multiplayer_args {
inline constexpr RequiredTextArg address{"address"};
inline constexpr TextArg instance{"instance"};
inline constexpr TextArg name{"name"};
inline constexpr RequiredTextArg server{"server"};
}  // namespace multiplayer_args

namespace screenshots_args {
inline constexpr TextArg instance{"instance"};
inline constexpr RequiredTextArg screenshot{"screenshot"};
}  // namespace screenshots_args

namespace java_args {
inline constexpr RequiredTextArg java{"java"};
}  // namespace java_args

namespace play_args {
inline constexpr FlagArg accept_eula{"accept_eula"};
inline constexpr TextArg account{"account"};
inline constexpr FlagArg allow_jar_downloads{"allow_jar_downloads"};
inline constexpr TextsArg arg{"arg"};
inline constexpr FlagArg crash{"crash"};
inline constexpr FlagArg creative{"creative"};
inline constexpr PathArg dir{"dir"};
inline constexpr TextArg instance{"instance"};
inline constexpr TextArg join{"join"};
inline constexpr NumberArg lines{"lines"};
inline constexpr TextArg server{"server"};
inline constexpr TextArg version{"version"};
inline constexpr TextArg world{"world"};
}  // namespace play_args

namespace prepare_args {
inline constexpr FlagArg download{"download"};
inline constexpr PathArg minecraft{"minecraft"};
inline constexpr TextArg version{"version"};
}  // namespace prepare_args

namespace settings_args {
inline constexpr TextArg args{"args"};
inline constexpr TextArg key{"key"};
inline constexpr TextArg value{"value"};
}  // namespace settings_args

namespace share_log_args {
inline constexpr TextArg instance{"instance"};
inline constexpr RequiredTextArg shared{"shared"};
}  // namespace share_log_args

namespace release_args {
inline constexpr FlagArg installed{"installed"};
inline constexpr RequiredTextArg tag{"tag"};
}  // namespace release_args

namespace update_args {
inline constexpr FlagArg check{"check"};
}  // namespace update_args

namespace remove_args {
inline constexpr RequiredTextArg tag{"tag"};
}  // namespace remove_args

namespace notes_args {
inline constexpr TextArg tag{"tag"};
}  // namespace notes_args

namespace links_args {
inline constexpr TextArg state{"state"};
}  // namespace links_args

namespace desktop_entry_args {
inline constexpr FlagArg remove{"remove"};
}  // namespace desktop_entry_args

namespace benchmark_args {
inline constexpr NumberArg repeats{"repeats"};
}  // namespace benchmark_args

}  // namespace varneth::cli
