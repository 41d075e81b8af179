// What the window's background workers send back: unbounded channels that the window
// drains soon after a send (`Launcher::handle_messages`, `drain_pump.hpp`). `LauncherMessage` carries the
// results of play, installs, updates, releases, accounts, builds and ports; the pages
// with channels of their own get `ServersMessage`, `AuxMessage` and `SourcesMessage`. A worker keeps a `Sender`, which holds its channel only weakly: a
// send after the window has gone fails, and the worker drops the message and ends.
// Thread rule: send from any thread; drain on the UI thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <deque>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "window/mods/build_log/build_log.hpp"
#include "window/chrome/chrome_state/palette_state.hpp"
#include "base/process.hpp"
#include "base/result.hpp"
#include "content/mod_browser/installed_records.hpp"
#include "content/mod_browser/sources/sources.hpp"
#include "game/releases/link_records.hpp"
#include "runs/launch/play_worker.hpp"
#include "game/release_selection/release_selection.hpp"
#include "runs/storage/storage_report.hpp"
#include "game/self_update/update_check.hpp"
#include "game/self_update/update_stage.hpp"
#include "window/jobs/account_jobs/account_jobs.hpp"
#include "window/kit/heads/heads.hpp"
#include "window/mods/mods_state/mods_messages.hpp"
#include "window/mods/mods_state/mods_state.hpp"
#include "window/home/screenshot_viewer/screenshot_viewer.hpp"
#include "window/servers/servers_page/servers_page.hpp"

namespace varneth::tab_state {
struct TabsState;
}  // namespace varneth::tab_state

namespace varneth::launcher {

using release_selection::ReleaseRecord;

// A question a worker asks the window and blocks on until the prompt answers.
struct Question {
    std::string text;
    std::shared_ptr<std::promise<bool>> reply;
};

// The kinds of `LauncherMessage`, in the order of the type. Texts are finished,
// translated sentences.
struct PlayerCountFetched {
    bool known = false;
    std::uint64_t count = 0;
};
struct OfficialServerStatusFetched {
    bool known = false;
    std::uint64_t players = 0;
};
// The storage section's job ended: the count afterwards, or why it failed.
struct StorageScanned {
    Result<storage::StorageReport> report;
};
struct ReleasesFetched {
    bool failed = false;
    std::vector<ReleaseRecord> releases;
    releases::CodeHostFailure error;
};
struct ReleasesCached {
    std::vector<ReleaseRecord> releases;
};
struct UpdateOfferRefreshed {
    ReleaseRecord record;
};
struct LinksFetched {
    releases::Links links;
};
struct DownloadProgress {
    std::string key;
    float fraction = 0;
};
struct InstallFinished {
    std::string key;
    std::optional<std::string> error;
};
struct VersionRemoved {
    std::string name;
    std::optional<std::string> error;
};
struct VersionsPruned {
    std::vector<std::string> names;
};
// The folder sizes of the installed list `tags`.
struct VersionSizesMeasured {
    std::vector<std::string> tags;
    std::vector<std::pair<std::string, std::uint64_t>> sizes;
};
// A line of a preparation or of the watched game, and the stream it came on: a
// preparation's lines are all output.
struct GameOutput {
    std::string line;
    launch::OutputStream stream = launch::OutputStream::Out;
};
// What a `GameProgress` says has ended.
enum class Ended : std::uint8_t { Preparation, Game };
// The end of a preparation or of the watched game, and its failure if it failed.
struct GameProgress {
    std::optional<std::string> error;
    Ended ended;
};
struct UpdatesChecked {
    self_update::CheckResult offers;
};
struct LauncherDownloadProgress {
    float fraction = 0;
};
struct LauncherDownloadFinished {
    Result<std::optional<self_update::StagedUpdate>> update;
};
struct VersionsRepaired {
    std::vector<std::string> names;
};
struct KeychainNotice {
    std::optional<std::string> text;
};
struct PlayerHeadLoaded {
    std::string account;
    std::optional<std::string> skin;
    heads::HeadPicture picture;
};
struct AccountsChanged {
    std::string account;
    std::uint64_t request = 0;
    std::optional<std::string> error;
    bool signed_in = false;
};
struct PlayReady {
    launch::PlayReadiness readiness;
};
// An original Java jar a launch would fetch from Modrinth: the mod, its version and
// the SHA-512 the pack's manifest gives for the file.
struct JarToDownload {
    std::string id;
    std::string version;
    std::string sha512;
};
// Carries one answer from the window to a waiting worker. An answer never given (the
// window closed, the message was dropped, the prompt went away) is false, so a
// worker never waits forever.
class Reply {
public:
    Reply() : m_state(std::make_shared<State>()) {}
    // The worker keeps the future alone, so the last copy of the reply going away
    // answers no.
    std::future<bool> answer() { return m_state->promise.get_future(); }
    void send(bool yes) const { m_state->send(yes); }

private:
    struct State {
        std::promise<bool> promise;
        std::atomic<bool> sent = false;
        void send(bool yes) {
            if (!sent.exchange(true)) promise.set_value(yes);
        }
        ~State() { send(false); }
    };
    std::shared_ptr<State> m_state;
};
struct JarDownloadRequest {
    std::vector<JarToDownload> jars;
    Reply reply;
};
// A worker's yes-or-no question: its title, its detail and the label that says yes.
struct ConfirmRequest {
    std::string title;
    std::string detail;
    std::string confirm;
    Reply reply;
};
struct PlayStep {
    std::optional<std::string> text;
};
struct ProfileApplied {
    std::optional<std::string> instance;
    Result<launch::StartedGame> started;
};
struct NativeBuildProgress {
    std::string step;
    // The stage the step belongs to (0 Prepare, 1 Build, 2 Install) and how far it is.
    std::uint8_t stage = 0;
    std::optional<float> fraction;
};
// The registry build's question before it compiles registry packages from source: the
// crates whose build scripts and procedural macros would run, and how many it adds.
struct NativeRegistryConsentRequest {
    std::vector<std::string> build_scripts;
    std::vector<std::string> proc_macros;
    std::size_t count = 0;
    Reply reply;
};
// What a build asks before it leaves out mods that saved worlds use: how many worlds,
// the mods it would leave out and how many of them failed to build, where the world
// backups go, and the version the build was for.
struct WorldsQuestion {
    std::size_t worlds = 0;
    std::vector<std::string> mods;
    std::size_t failed = 0;
    std::filesystem::path backups;
    std::string version;
};
struct NativeBuildFinished {
    // The built version's name, or why the build stopped ("Build cancelled" for a stop).
    Result<std::string> outcome;
    // The mods the build could not build.
    std::vector<std::string> failed_mods;
    // Set when the build stopped to ask about worlds that use mods it would leave out.
    std::optional<WorldsQuestion> worlds = std::nullopt;
};
struct BuildImported {
    bool failed = false;
    std::string text;
};
struct GameStarted {
    std::string instance;
    std::filesystem::path home;
    Result<launch::StartedGame> started;
};

// One mod of the command palette's search answer (`palette_state.hpp`).
using frame::PaletteMod;
// The answer of the palette's mod search number `generation`.
struct PaletteResults {
    std::uint64_t generation = 0;
    std::vector<PaletteMod> mods;
};

// An account job's step and its end (a status check or a refresh), with the job's
// sequence number; the end of a sign-out is `AccountsChanged`.
struct AccountJobStep {
    std::string account;
    std::uint64_t request = 0;
    account_jobs::SignInStep step = account_jobs::SignInStep::WaitingForAccess;
};
struct AccountJobChecked {
    std::string account;
    std::uint64_t request = 0;
    account_jobs::AccountCheck check;
};

// The screenshot viewer's picture read (`window/home/screenshot_viewer/screenshot_viewer.hpp`).
using screenshot_viewer::ScreenshotPictureLoaded;

// The build log viewer's read.
struct BuildLogRead {
    build_log::BuildLog log;
};

// The mods page's message kinds, which its workers send (`window/mods/mods_state/mods_messages.hpp`).
using mods_state::ModsResults;
using mods_state::ModsInstalledListed;
using mods_state::ModsInstallProgress;
using mods_state::ModsJobFinished;
using mods_state::InstalledUpdatesChecked;
using mods_state::ModsFilterOptions;
using mods_state::ModsProjectLoaded;
using mods_state::ResultChecked;
using mods_state::ModsPictureLoaded;
using mods_state::ModsPictureWanted;
using mods_state::ModsPackChecked;
using mods_state::ModsAutoUpdated;
using mods_state::ModsIndexTakedowns;
using mods_state::PortLogLine;
using mods_state::PortFinished;
using mods_state::PortsListed;
using mods_state::ImportableInstancesFound;
using mods_state::PackRemoved;

using LauncherMessage =
    std::variant<PlayerCountFetched, OfficialServerStatusFetched, StorageScanned, ReleasesFetched, ReleasesCached,
                 UpdateOfferRefreshed, LinksFetched, DownloadProgress, InstallFinished, VersionRemoved, VersionsPruned,
                 VersionSizesMeasured, GameOutput, GameProgress, UpdatesChecked, LauncherDownloadProgress,
                 LauncherDownloadFinished, VersionsRepaired, KeychainNotice, PlayerHeadLoaded, AccountsChanged,
                 PlayReady, JarDownloadRequest, ConfirmRequest, PlayStep, ProfileApplied, NativeBuildProgress,
                 NativeRegistryConsentRequest, NativeBuildFinished, BuildImported, GameStarted, PaletteResults, BuildLogRead,
                 ScreenshotPictureLoaded,
                 AccountJobStep, AccountJobChecked,
                 ModsResults, ModsInstalledListed, ModsInstallProgress, ModsJobFinished, InstalledUpdatesChecked,
                 ModsFilterOptions, ModsProjectLoaded, ResultChecked, ModsPictureLoaded, ModsPictureWanted, ModsPackChecked, ModsAutoUpdated, ModsIndexTakedowns,
                 PortLogLine, PortFinished, PortsListed, ImportableInstancesFound, PackRemoved>;

// The pages' own channels. Their pages add the kinds they need.
using ServersMessage = std::variant<servers_page::ServerPageMessage>;
// The registry mods a play updated.
struct AutoUpdatesApplied {
    std::vector<std::string> updates;
};
// A background job's answer for the window: applied on the UI thread by the drain, so
// it is dropped with the window. It checks itself that what it answers is still current.
struct Launcher;
struct WindowTask {
    std::function<void(Launcher&)> apply;
};
// A worker's answer for the instance tabs: applied to their state alone on the UI
// thread, after which the window draws again.
struct TabsTask {
    std::function<void(tab_state::TabsState&)> apply;
};
using AuxMessage = std::variant<AutoUpdatesApplied, WindowTask, TabsTask>;
struct SourcesStatus {
    std::string text;
};
using SourcesMessage = std::variant<SourcesStatus>;

template <class Message>
class Channel;

// Whether `Kind` is one of the window's own message kinds.
template <class Kind, class Message>
inline constexpr bool k_kind_of = false;
template <class Kind, class... Kinds>
inline constexpr bool k_kind_of<Kind, std::variant<Kinds...>> = (std::is_same_v<Kind, Kinds> || ...);

// Sends one kind, turned into the message only here: made in `drain.cpp` for every
// kind, so a file that sends never compiles the message's destructor, which destroys
// any of the kinds and cost seconds in each file that sent.
template <class Kind>
bool send_launcher_kind(std::weak_ptr<Channel<LauncherMessage>> const& channel, Kind kind);

template <class Message>
class Channel {
public:
    void send(Message message) {
        std::function<void()> wake;
        {
            std::lock_guard lock(m_mutex);
            m_queue.push_back(std::move(message));
            wake = m_wake;
        }
        if (wake) wake();
    }
    // Called on the sending thread after each send, so that the window drains soon
    // rather than looking at the channel on a beat.
    void set_wake(std::function<void()> wake) {
        std::lock_guard lock(m_mutex);
        m_wake = std::move(wake);
    }
    // Everything that has arrived, oldest first; never waits for more.
    std::vector<Message> drain() {
        std::lock_guard lock(m_mutex);
        std::vector<Message> out(std::make_move_iterator(m_queue.begin()), std::make_move_iterator(m_queue.end()));
        m_queue.clear();
        return out;
    }

private:
    std::mutex m_mutex;  // guards m_queue and m_wake
    std::deque<Message> m_queue;
    std::function<void()> m_wake;
};

// The sending end a worker keeps: it holds the channel only weakly, so a worker that
// outlives the window sends into nothing.
template <class Message>
class Sender {
public:
    Sender() = default;
    explicit Sender(std::weak_ptr<Channel<Message>> channel) : m_channel(std::move(channel)) {}
    // False once the window has gone: the worker should end.
    bool send(Message message) const {
        auto channel = m_channel.lock();
        if (!channel) return false;
        channel->send(std::move(message));
        return true;
    }
    template <class Kind>
        requires(std::is_same_v<Message, LauncherMessage> && k_kind_of<Kind, LauncherMessage>)
    bool send(Kind kind) const {
        return send_launcher_kind(m_channel, std::move(kind));
    }

private:
    std::weak_ptr<Channel<Message>> m_channel;
};

using MessageChannel = Channel<LauncherMessage>;
using MessageSender = Sender<LauncherMessage>;
// A send moves its message into the queue, and moving a variant of this many kinds
// makes the compiler build a constructor for every kind: seconds in each file that
// sends. The channel and the sender of the window's own kinds are compiled once, in
// `drain.cpp`; a file that sends only turns its message into the variant.
extern template class Channel<LauncherMessage>;
extern template class Sender<LauncherMessage>;

// A new empty channel. Made in `drain.cpp`, for the window's own message kinds only:
// the headers that hold a channel then never compile its queue of every message kind,
// which cost seconds in each file that includes the launcher.
template <class Message>
std::shared_ptr<Channel<Message>> new_channel();

}  // namespace varneth::launcher
