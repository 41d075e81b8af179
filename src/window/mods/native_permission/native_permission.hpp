// The question asked once before the first native mod is built, installed or switched
// on: native mods are programs that run inside the game. An operation that needs the
// permission and finds none stores a request in the window's `permission.native_prompt`
// instead of going on; while one is stored the render root draws this dialog, with the
// window's answers (`launcher::allow_native_permission`, which stamps the permission
// into the settings and carries the operation out, and
// `launcher::close_native_permission`, which drops it and switches the mods concerned
// off again).
// Also here: the check a build waiting for its base version runs each time the window
// looks at it, and the three step pills of a build.
// Thread rule: the UI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "content/native_toolchain/rust_toolchain.hpp"
#include "ui/element.hpp"
#include "window/root/launcher/native_state.hpp"
#include "window/root/shared_state/shared_state.hpp"

namespace varneth::native_permission {

using launcher::NativePermissionRequest;

// The line naming what asks: the keys, the switch's or install's name, the source, the key.
std::string request_subject_text(NativePermissionRequest const& request);
// "Allow and build" for a build, "Allow" for every other kind (untranslated).
char const* allow_label(NativePermissionRequest const& request);

// What the dialog's buttons ask of the window: Allow, and Cancel (also Escape's).
struct PermissionAnswers {
    std::function<void()> allow;
    std::function<void()> cancel;
};
// The overlay, drawn while a request is pending.
ui::Element permission_dialog(launcher::NativePermission const& permission, shared_state::Shared const& shared,
                              PermissionAnswers const& answers);

// The bytes a download plan fetches: the sizes of all its archives, and of its C
// toolchain when it has one.
std::uint64_t download_plan_size(native_toolchain::ToolchainHost const& plan);
// `download_plan_size` of the pinned compiler's download; none on a platform the pin
// doesn't cover.
std::optional<std::uint64_t> compiler_download_size();

// A build that waits for its base version to be prepared, as it was asked for and as
// the instance stands now.
struct BuildRequest {
    bool flag_a = false;
    bool flag_b = false;
    std::string target;
    std::optional<std::string> first{};
    std::uint8_t value = 0;
    std::optional<std::string> second{};
    std::string base_version;
    std::string waited_version;
};
struct CurrentBuildRequest {
    BuildRequest request;
    std::optional<std::string> preparing_version{};
    std::optional<std::pair<std::string, std::string>> failed_preparation{};  // version, failure
    bool preparation_queued = false;
};
namespace verdict {
struct BuildNow {};
struct PrepareBase {};
struct KeepWaiting {};
struct Stopped {
    std::string message;
};
}  // namespace verdict
using PendingBuildVerdict = std::variant<verdict::BuildNow, verdict::PrepareBase, verdict::KeepWaiting, verdict::Stopped>;
// `base_installed` answers whether a Varneth version is installed and ready to build on.
PendingBuildVerdict pending_build_check(BuildRequest const& waiting, std::optional<CurrentBuildRequest> const& current,
                                        std::function<bool(std::string const&)> const& base_installed);

// The pills Prepare, Build, Install; `current` is 0 to 2, or 255 while no step runs.
struct PillColours {
    ui::Rgba pending;
    ui::Rgba current;
    ui::Rgba done;
};
ui::Element build_step_pill(std::uint8_t step, std::uint8_t current, PillColours const& colours);
std::vector<ui::Element> build_step_pills(std::uint8_t current, PillColours const& colours);

}  // namespace varneth::native_permission
