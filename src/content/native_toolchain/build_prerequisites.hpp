// What a native build needs of the computer besides the pinned toolchain: a C compiler
// and the C library's headers for the mods, and for the game also pkg-config and the
// development files of ALSA and libudev. The launcher installs none of them; it looks
// for them before a build and names what is missing, with the command that installs
// it on the user's distribution.
// Thread rule: any thread; each check starts up to five short programs and prints
// nothing.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace varneth::native_toolchain {

// What compiling mods alone needs (a C compiler and the C library's headers), or what
// building the game needs besides (pkg-config and ALSA's and libudev's files).
enum class BuildCheck { Mods, Game };

inline constexpr char k_os_release_path[] = "/etc/os-release";

// Nothing when every row of the check is found; otherwise "Native mods need these to
// build the game on Linux, and this computer lacks them: {missing}. {hint}". The
// distribution is read from `os_release` (an unreadable file only loses the hint's
// family). Not translated.
std::optional<std::string> check_build_libraries(BuildCheck check,
                                                 std::filesystem::path const& os_release = k_os_release_path);

// True only when the program starts and exits with success; its output is dropped.
bool command_succeeds(std::string_view program, std::initializer_list<std::string_view> args);

}  // namespace varneth::native_toolchain
