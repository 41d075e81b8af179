// The question asked once before the first native mod is built, installed or switched
// on: native mods are programs that run inside the game. An operation that needs the
// permission and finds none stores a request in `Launcher::native_prompt` instead
// of going on; while one is stored the render root draws this dialog. Allow stamps the
// permission into the settings (written like every other setting, so a failed write
// keeps the dialog with its reason) and carries the operation out; Cancel drops it and
// switches the mods concerned off again.
// Also here: the check a build waiting for its base version runs each time the window
// looks at it, and the three step pills of a build.
// Thread rule: the UI thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "content/native_toolchain/rust_toolchain.hpp"
#include "ui/element.hpp"
#include "window/launcher/launcher.hpp"

namespace varneth::native_permission {

using launcher::Launcher;
using launcher::NativePermissionRequest;
using LauncherHandle = ui::WeakEntity<Launcher>;

// The line naming what asks: the keys, the switch's or install's name, the source, the key.
std::string request_subject_text(NativePermissionRequest const& request);
// "Allow and build" for a build, "Allow" for every other kind (untranslated).
char const* allow_label(NativePermissionRequest const& request);

// Records the permission in the settings and takes the waiting request out of its
// slot; none, with the request left waiting and the failure kept for the dialog, when
// the clock or the settings write fails.
std::optional<NativePermissionRequest> resolve_native_permission(Launcher& launcher);
// Allow: the permission is recorded and the waiting operation carried out; false (the
// dialog stays with the failure) when the settings could not be written.
bool allow(Launcher& launcher);
// Cancel and Escape: the request is dropped and its mods are switched off.
void close_native_permission(Launcher& launcher);

// The overlay, drawn while a request is pending.
ui::Element permission_dialog(Launcher const& launcher, LauncherHandle const& handle);
// The bytes a download plan fetches: the sizes of all its archives.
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
