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

}  // namespace varneth::cli
