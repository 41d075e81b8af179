// The arguments of the command tree as typed handles. The tree declares an argument
// through its handle and the runner reads it through the same one
// (`command[servers_args::name]`), so a mistyped name does not compile and a read gives
// the type the handle was declared with: `std::string` for a required text, `bool` for
// a flag, an optional for a value that may be absent, the enumeration for a closed list
// of words. Where one id means a required text in one command and an optional one in
// another, each meaning has its own handle.
// Thread rule: plain constants.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varneth::cli {

// The enumerations of closed word lists, defined with their words in values.hpp.
enum class Shell;
enum class PackKind;
enum class ContentKind;
enum class ModSource;
enum class ExportFormat;
enum class NativeBuildProfile;
struct StorageClear;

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
template <class E>
using WordArg = Arg<std::optional<E>>;

// The `--instance` many commands take, naming the instance they work in (the selected
// one when absent).
namespace common_args {
inline constexpr TextArg instance{"instance"};
}  // namespace common_args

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
inline constexpr RequiredTextArg pack{"pack"};
inline constexpr WordArg<PackKind> kind{"kind"};
}  // namespace packs_args

namespace worlds_args {
inline constexpr PathArg file{"file"};
inline constexpr RequiredTextArg pack{"pack"};
inline constexpr RequiredTextArg world{"world"};
}  // namespace worlds_args

namespace multiplayer_args {
inline constexpr RequiredTextArg address{"address"};
inline constexpr TextArg name{"name"};
inline constexpr RequiredTextArg server{"server"};
}  // namespace multiplayer_args

namespace screenshots_args {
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

namespace completions_args {
inline constexpr WordArg<Shell> shell{"shell"};
}  // namespace completions_args

namespace storage_args {
inline constexpr Arg<std::optional<StorageClear>> clear{"clear"};
}  // namespace storage_args

namespace import_build_args {
inline constexpr PathArg path{"path"};
inline constexpr TextArg version{"version"};
inline constexpr FlagArg trust_unsigned{"trust_unsigned"};
}  // namespace import_build_args

namespace developer_install_args {
inline constexpr PathArg checkout{"checkout"};
inline constexpr PathArg program{"program"};
inline constexpr FlagArg trust_unsigned{"trust_unsigned"};
}  // namespace developer_install_args

// `native-lock` and `native-build`.
namespace native_args {
inline constexpr PathArg folder{"folder"};
inline constexpr FlagArg update_lock{"update_lock"};
inline constexpr FlagArg sync_internals{"sync_internals"};
inline constexpr FlagArg catalog{"catalog"};
inline constexpr PathArg catalog_output{"catalog_output"};
inline constexpr PathArg server_output{"server_output"};
inline constexpr FlagArg allow_jar_downloads{"allow_jar_downloads"};
inline constexpr TextArg version{"version"};
inline constexpr FlagArg update{"update"};
inline constexpr FlagArg trust_native_code{"trust_native_code"};
inline constexpr WordArg<NativeBuildProfile> profile{"profile"};
inline constexpr FlagArg mixins_from_source{"mixins_from_source"};
inline constexpr FlagArg back_up_worlds{"back_up_worlds"};
}  // namespace native_args

namespace instance_args {
// The instance a subcommand changes, named on the line.
inline constexpr RequiredTextArg instance{"instance"};
// The instance `export` and `shortcut` take, the selected one when absent.
inline constexpr TextArg instance_or_selected{"instance"};
inline constexpr RequiredTextArg name{"name"};
inline constexpr TextArg copy{"copy"};
inline constexpr TextArg minecraft{"minecraft"};
// `create --loader`, and the loader `instance loader` puts in.
inline constexpr TextArg loader{"loader"};
inline constexpr RequiredTextArg new_loader{"loader"};
inline constexpr TextArg loader_version{"loader_version"};
// `loader --version`, and the version `instance version` pins.
inline constexpr TextArg version{"version"};
inline constexpr RequiredTextArg pinned_version{"version"};
inline constexpr FlagArg list{"list"};
inline constexpr FlagArg snapshots{"snapshots"};
inline constexpr FlagArg old{"old"};
inline constexpr PathArg home{"home"};
inline constexpr FlagArg automatic{"auto"};
inline constexpr NumberArg memory{"memory"};
inline constexpr TextArg args{"args"};
inline constexpr TextArg window{"window"};
inline constexpr RequiredTextArg icon{"icon"};
inline constexpr TextArg group{"group"};
inline constexpr WordArg<ExportFormat> format{"format"};
inline constexpr TextsArg world{"world"};
inline constexpr PathArg out{"out"};
inline constexpr FlagArg replace{"replace"};
inline constexpr TextArg pre_launch{"pre_launch"};
inline constexpr TextArg wrapper{"wrapper"};
inline constexpr TextArg post_exit{"post_exit"};
inline constexpr TextArg env{"env"};
inline constexpr TextArg gamemode{"gamemode"};
inline constexpr TextArg mangohud{"mangohud"};
inline constexpr TextArg dedicated_gpu{"dedicated_gpu"};
inline constexpr FlagArg remove{"remove"};
}  // namespace instance_args

namespace import_args {
inline constexpr PathArg file{"file"};
inline constexpr TextArg name{"name"};
inline constexpr FlagArg java{"java"};
inline constexpr FlagArg trust_unsigned{"trust_unsigned"};
}  // namespace import_args

// `instance others` and `instance adopt`.
namespace others_args {
inline constexpr PathArg folder{"folder"};
inline constexpr RequiredTextArg name{"name"};
inline constexpr TextArg new_name{"new_name"};
inline constexpr TextArg minecraft{"minecraft"};
}  // namespace others_args

namespace mods_args {
inline constexpr WordArg<ModSource> source{"source"};
inline constexpr TextsArg text{"text"};
inline constexpr WordArg<ContentKind> kind{"kind"};
inline constexpr FlagArg everything{"everything"};
inline constexpr RequiredTextArg project{"project"};
// `update`'s project, every installed one when absent.
inline constexpr TextArg project_or_all{"project"};
inline constexpr TextArg world{"world"};
inline constexpr FlagArg check{"check"};
inline constexpr RequiredTextArg url{"url"};
inline constexpr TextArg mod_id{"mod_id"};
inline constexpr FlagArg all{"all"};
inline constexpr FlagArg trust_native_code{"trust_native_code"};
inline constexpr TextArg id{"id"};
}  // namespace mods_args

namespace agent_config_args {
inline constexpr TextArg client{"client"};
inline constexpr FlagArg test{"test"};
}  // namespace agent_config_args

}  // namespace varneth::cli
