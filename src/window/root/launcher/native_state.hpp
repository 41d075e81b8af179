// The `Launcher`'s share of native builds and of the GitHub section: what the build
// panel reads every frame (the running build's step and progress, the last build's
// failure and notice, the request parked until its base version is prepared, the
// one-entry status cache) and the GitHub add flow with its own message channel. The
// operations that change them are the build panel's (`window/mods/native_panel`); the drain
// applies the build's and the section's messages.
// Thread rule: the UI thread; background jobs only send messages.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "content/mod_browser/github/github_bundles.hpp"
#include "ui/handles.hpp"
#include "window/root/launcher/messages.hpp"
#include "window/kit/line_edit/line_edit.hpp"

namespace varneth::launcher {

struct Launcher;

// A native build the window asked for: the instance, the version it compiles against,
// the version whose game data it needs, whether worlds are backed up first, the
// permission it was asked under, whether this request started the preparation, and
// whether it began the build log (a refusal is written there only then: otherwise the
// log is another build's).
struct NativeBuildRequest {
    std::string instance;
    std::string base_version;
    std::string version_to_prepare;
    bool back_up_worlds = false;
    std::optional<std::uint64_t> allowed_at;
    bool preparation_started = false;
    bool began_log = true;
};

// The running build's progress: the stage (0 Prepare, 1 Build, 2 Install) and, when
// the step has one, how far it is, 0 to 1.
struct NativeBuildProgressValue {
    std::uint8_t stage = 0;
    std::optional<float> fraction;
};

// A mod that a native build left out, by its key, and the sentence that says why.
struct NativeLeftOutItem {
    std::string key;
    std::string text;
    bool operator==(NativeLeftOutItem const&) const = default;
};

// The status byte of an instance's native mods, under the key it was worked out for;
// 255 while its job runs. The key is shared so a job's answer is kept only for the very
// key it was started with.
struct NativeStatusEntry {
    std::shared_ptr<std::string const> key;
    std::uint8_t status = 255;
    // The ids of the instance's native mods that need a build; empty while the job runs.
    std::vector<std::string> needs_build{};
    // The mods the native build the instance plays left out, each with the sentence
    // that says why; read by the same job, empty while it runs or when the version is
    // no native build.
    std::vector<NativeLeftOutItem> left_out{};
};

// What the build panel offers when a newer version could carry the instance's native
// build: the version, one summary ("Move to {build}? …") and the worlds that use a mod
// the move switches off.
struct UpdateOffer {
    std::string version;
    std::string summary;
    std::vector<std::string> worlds;
    bool operator==(UpdateOffer const&) const = default;
};

// The update check's answer: none while it runs (pending), a failure text (which shows
// nothing and is not asked again), or the offer ready to show.
using UpdateOfferState = std::optional<Result<UpdateOffer>>;

// The update check's one-entry cache: the key it was asked under, and its answer.
struct UpdateOfferEntry {
    std::string key;
    UpdateOfferState answer;
};

// One native mod of an instance's planned build: its key and the planner's verdict. 0:
// needs no build by itself; 1: fits the game (`texts` holds the detail); 2: waits for a
// choice (`title`, and `texts` the explanation, what leaving it out means and why the
// build stopped); 3: needs attention (`texts` holds the reason).
struct ModPlanEntry {
    std::string key;
    std::uint8_t verdict = 0;
    std::string title;
    std::vector<std::string> texts;
    bool operator==(ModPlanEntry const&) const = default;
};

// The build plan's one-entry cache: the key it was planned under, and whether its job
// runs, failed (nothing is shown) or gave the plan.
struct BuildChoiceEntry {
    enum class State { Pending, Failed, Ready };
    std::string key;
    State state = State::Pending;
    std::vector<ModPlanEntry> plan;
};

// A build asked for before native mods were allowed: its version (none: the one the
// instance plays) and whether worlds are backed up first. Kept while the consent
// prompt is open; Allow builds it, Cancel drops it.
struct PendingBuildRequest {
    std::optional<std::string> version;
    bool back_up_worlds = false;
};

struct NativeBuildState {
    // The instance whose build was asked for last.
    std::optional<std::string> build_instance;
    // Present while a build is parked or runs: "Getting ready…", "Starting the build",
    // a step's text, "Stopping the build…".
    std::optional<std::string> build_status;
    std::optional<NativeBuildProgressValue> build_progress;
    bool build_stop_requested = false;
    // The last build's failure and the mods it could not build; its closing notice.
    std::optional<std::string> build_error;
    std::vector<std::string> build_failed_mods;
    std::optional<std::string> build_notice;
    // The last build's question about worlds that would lose blocks; answered by
    // backing them up and building, or by keeping the game as it is.
    std::optional<WorldsQuestion> worlds_question;
    // Why the last start was refused (also shown as `build_error`).
    std::optional<std::string> build_refusal;
    // The request waiting for its base version to be prepared.
    std::optional<NativeBuildRequest> pending_build;
    // The request waiting for the consent prompt's answer.
    std::optional<PendingBuildRequest> pending_build_request;
    // The instance Play asked to start once the build ends.
    std::optional<std::string> play_after_build;
    std::optional<NativeStatusEntry> native_status_cache;
    // A fixed status shown instead of the worked-out one (255: none).
    std::uint8_t preview_status = 255;
    std::optional<BuildChoiceEntry> build_choice_cache;
    // A fixed plan shown instead of the worked-out one.
    std::optional<std::vector<ModPlanEntry>> preview_choice;
    // The update offer of the selected instance, and the key of the one the player
    // declined, which stays hidden until its key changes. A fixed offer is shown in
    // place of a worked-out one.
    std::optional<UpdateOfferEntry> update_offer_cache;
    std::optional<std::string> dismissed_update_key;
    std::optional<UpdateOffer> preview_offer;
    // The bytes of the compiler a first build downloads, while the running build has
    // to fetch it.
    std::optional<std::uint64_t> first_build_download;
    // The native mod whose route menu is open.
    std::optional<std::string> route_menu_key;
    // Run at the end of every drain while a request is parked: the panel's re-decision
    // once the preparation or install it waits for has ended.
    std::function<void(Launcher&)> parked_check;
    // The build panel's request (version, back up worlds), for controls drawn before
    // it: the panel sets it when it first works out a status, and only a known status
    // shows those controls.
    std::function<void(Launcher&, std::optional<std::string> const&, bool)> request_build;
    // What a build asks of pages beyond the panel, bound by the window's root: the
    // preparation of a version's game data (false when it did not start), and the copy
    // form a failure's "Change version" opens. Unbound, neither starts.
    std::function<bool(Launcher&, std::string const&)> start_preparation;
    std::function<void(Launcher&)> change_version;
};

// The selected instance's native status as last worked out (255: not yet).
inline std::uint8_t known_native_status(NativeBuildState const& native) {
    if (native.preview_status != 255) return native.preview_status;
    return native.native_status_cache ? native.native_status_cache->status : 255;
}

// The build's stop: a parked request is dropped ("Build cancelled", the preparation
// it started asked to stop); a running build is asked to stop ("Stopping the build…").
void stop_build(Launcher& launcher);

// The panel's whole percent: 0 before any progress, else the stage's share of 0 to 100
// (Prepare 0-15, Build 15-95, Install 95-100), rounded half away from zero; the
// three-stage percent of the progress displays.
std::uint32_t build_percent(std::optional<NativeBuildProgressValue> const& progress);

// The GitHub section's messages, sent by its resolve and install threads.
namespace github_message {
struct Resolved {
    Result<mod_browser::github::GitHubSource> result;
    std::optional<std::string> key;
};
struct BundleReady {
    mod_browser::github::GitHubSource source;
    std::vector<mod_browser::github::GitHubBundle> bundles;
};
struct DownloadFailed {
    std::string text;
};
struct InstallDone {
    Result<std::string> result;
};
}  // namespace github_message
using GithubMessage = std::variant<github_message::Resolved, github_message::BundleReady, github_message::DownloadFailed,
                                   github_message::InstallDone>;

namespace github_flow {
struct Idle {};
struct Working {
    std::string status;
};
struct Review {
    mod_browser::github::GitHubSource source;
    std::optional<std::string> key;
};
struct Choose {
    mod_browser::github::GitHubSource source;
    std::vector<mod_browser::github::GitHubBundle> bundles;
};
}  // namespace github_flow
using GithubFlow = std::variant<github_flow::Idle, github_flow::Working, github_flow::Review, github_flow::Choose>;

// The GitHub section's last word: a failure or a report, its sentence in the reader's
// language, and a failure's account from the service for the details line beneath.
struct GithubNotice {
    bool failure = false;
    std::string text;
    std::string details{};
};

struct GithubSection {
    std::optional<GithubNotice> notice;
    std::shared_ptr<Channel<GithubMessage>> channel = new_channel<GithubMessage>();
    GithubFlow flow = github_flow::Idle{};
    line_edit::LineEdit link{"", 300, 40};
    ui::FocusHandle link_focus = ui::FocusHandle::make();
    bool link_focused = false;
    // Newer revisions the update checks found, by mod key, for the data folder in `updates_home`.
    std::optional<std::filesystem::path> updates_home;
    std::map<std::string, mod_browser::github::GitHubSource> updates;
    // The package path whose Remove was pressed once.
    std::optional<std::string> remove_armed;
};

// The game folder the GitHub section installs into: the selected instance's, else
// Varneth's data folder.
std::filesystem::path github_home(Launcher const& launcher);
// Applies one message of the GitHub section's channel (the drain calls it in order).
void apply_github_message(Launcher& launcher, GithubMessage message);

// The native build a permission request waits on: the instance and its game folder.
struct NativeBuildTarget {
    std::string instance;
    std::filesystem::path home;
};

// What waits for the permission to run native mods, by what asked for it.
namespace permission {
// A native build needing these mod keys of the instance at `home`.
struct BuildInstance {
    std::vector<std::string> keys;
    std::filesystem::path home;
    // Asks for the build again once allowed (the build panel's request).
    std::function<void(Launcher&)> build{};
};
// Switching an installed native package of `home` on: the switch runs again once
// allowed, with its own checks and its sentence.
struct ToggleContent {
    mod_browser::Entry entry;
    std::filesystem::path home;
};
// An install of the mod browser.
struct InstallPack {
    mod_browser::sources::SourceProject project;
};
// A mod from a code host; `install` starts it once allowed.
struct InstallFromSource {
    std::string origin_display;
    std::function<void(Launcher&)> install;
};
// A mod key to add to the instance's mods list.
struct EnableMod {
    std::string key;
    std::filesystem::path home;
};
}  // namespace permission
using NativePermissionRequest = std::variant<permission::BuildInstance, permission::ToggleContent, permission::InstallPack,
                                             permission::InstallFromSource, permission::EnableMod>;

// The native-mods question: the request waiting on it, the last failure to record the
// answer, and the build that raised a build request.
struct NativePermission {
    std::optional<NativePermissionRequest> native_prompt;
    std::optional<std::string> native_permission_error;
    std::optional<NativeBuildTarget> pending_build;
};

// The native-mods question's answers. Allow records the permission in the settings
// (written like every other setting, so a failed write keeps the dialog with its
// reason: none is returned, the request stays and the failure is kept) and carries the
// waiting operation out; false when it could not be recorded. Close (Cancel, Escape)
// drops the request and switches its mods off again.
std::optional<NativePermissionRequest> resolve_native_permission(Launcher& launcher);
bool allow_native_permission(Launcher& launcher);
void close_native_permission(Launcher& launcher);

}  // namespace varneth::launcher
