/*
 * Turns one frame's reads into a single answer for the Play control and its menu. Both start from
 * `play_offer`, so the update that the control shows is the one the menu lets the user skip.
 * `play_state` is a first-match ladder over the queue, the play flow and the native build, so the
 * order of its checks is their priority; `busy_text` or `idle_label` words the result, and
 * `play_menu_entries` takes it to disable entries. Only `prepare_progress` has an effect: it posts
 * a task that moves the page's time-left base, which later frames measure from.
 */
#include "window/home/home/play_state.hpp"
#include "window/root/move_window/progress_look.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "game/version_store/version_store.hpp"
#include "game/versions/prepared_data.hpp"
#include "services/i18n/i18n.hpp"
#include "services/shortcut/shortcut.hpp"
#include "window/kit/widgets/small_helpers.hpp"
#include "window/kit/widgets/version_tag.hpp"

namespace varneth::home {

namespace {

std::string tr(std::string_view text) { return std::string(i18n::tr(text)); }

// Looks at the waiting operations only; the running one is asked for separately through
// `installing_tag`.
bool queued(operation_queue::OperationQueue const& operations, std::string_view tag) {
    return std::any_of(operations.waiting().begin(), operations.waiting().end(),
                       [&](operation_queue::Operation const& op) { return op.tag() == tag; });
}

// An empty result never equals a tag, so callers can compare it directly without first checking
// that something runs.
std::optional<std::string> installing_tag(operation_queue::OperationQueue const& operations) {
    if (!operations.running()) return std::nullopt;
    return *operations.running();
}

}  // namespace

// The instance's channel picks one of two sources, and they never mix: outside Nightly only the
// release list counts, even when it offers nothing. On Nightly the launcher-wide release is
// offered, and only to a Varneth instance that has a version to play but isn't pinned to one. With
// no instance selected there is no offer.
std::optional<Offer> play_offer(PlayReads const& reads, std::string_view version) {
    auto const* entry = selected_entry(reads.shared);
    if (entry && entry->channel != instances::Channel::Nightly) {
        if (auto offer = update_offer(reads.shared, reads.versions_page, reads.operations, !version.empty())) return Offer{std::move(*offer), true};
        return std::nullopt;
    }
    if (!version.empty() && entry && !entry->version && !entry->java && reads.shared.available_release) {
        return Offer{*reads.shared.available_release, false};
    }
    return std::nullopt;
}

// The first matching state wins, so moving a check changes what the user sees. Downloads come
// first, then the preparation, the start and the native build, and the idle controls only when
// none of those applies.
PlayState play_state(PlayReads const& reads, std::string_view version, bool ready, FileCounts counts) {
    auto offer = play_offer(reads, version);
    auto installing = installing_tag(reads.operations);
    // Progress is read only while an operation runs, and it belongs to that operation alone.
    auto fraction = reads.operations.running() ? std::optional<float>(reads.operations.progress()) : std::nullopt;
    if (offer && installing == offer->release.tag) return Busy{tr("Updating"), fraction};
    // A pinned version may itself be on its way. When it is only queued the label carries no
    // fraction, since the progress at hand would be another operation's.
    if (auto const* entry = selected_entry(reads.shared); entry && entry->version) {
        if (installing == *entry->version) return Busy{tr("Installing"), fraction};
        if (queued(reads.operations, *entry->version)) return Busy{tr("Installing"), std::nullopt};
    }
    // By now the offered release is known not to be the running one. A release-list update waits
    // for whatever else the queue holds; a launcher-wide offer passes on and can still show
    // Update.
    if (offer && offer->from_release_list && (installing || !reads.operations.waiting().empty())) {
        return Busy{tr("Waiting for another download"), std::nullopt};
    }
    if (reads.playing.preparing()) {
        std::optional<float> done;
        if (counts) {
            // The divisor is at least 1, so counts of 0 of 0 give 0 rather than a division by
            // zero.
            done = static_cast<float>(counts->first) / static_cast<float>(std::max<std::uint64_t>(counts->second, 1));
        }
        return Busy{tr("Preparing"), done};
    }
    if (reads.playing.starting_instance()) return Busy{reads.playing.play_status_line().value_or(tr("Starting")), std::nullopt};
    // The native build's states: this instance building, its mods still being read, or
    // waiting for another instance's build.
    auto const& native = reads.native;
    // Stays false for a Java instance or with none selected, so those never reach Build and play.
    bool needs_build = false;
    if (auto const* entry = selected_entry(reads.shared); entry && !entry->java) {
        if (native.build_status && native.build_instance == entry->id) {
            std::optional<float> done;
            if (auto const& progress = native.build_progress) {
                // A build stage without a fraction is passed as 0 steps, one with a fraction as 1
                // step. The percentage that comes back is divided by 100, because `Busy` holds
                // fractions from 0 to 1.
                move_window::StageProgress stage{progress->fraction ? 1u : 0u, progress->fraction.value_or(0.0f),
                                                 progress->stage};
                done = static_cast<float>(move_window::stage_percent(stage)) / 100.0f;
            }
            return Busy{native.build_stop_requested ? tr("Stopping the build…") : tr("Building mods"), done};
        }
        auto status = launcher::known_native_status(native);
        // Only while a status job runs: with none asked for yet, nobody is reading.
        bool reading = status == 255 && native.native_status_cache.has_value();
        // An offer, a missing preparation or a running game each has its own idle control below,
        // so none of them is hidden behind the reading label.
        if (!offer && ready && reading && !reads.playing.running_game()) return Busy{tr("Reading the mods"), std::nullopt};
        needs_build = status == 1 || status == 2;
        // This instance's own build has already returned above, so a build status here belongs to
        // another one. The name stays empty when that instance isn't known or is no longer in the
        // list.
        if (needs_build && native.build_status) {
            std::string name;
            if (native.build_instance) {
                if (auto const* other = find_instance_entry(reads.shared.instances, *native.build_instance)) name = other->name;
            }
            return Busy{i18n::tr_with("Waiting for {instance}", {{"instance", name}}), std::nullopt};
        }
    }
    // A running game can be stopped whatever else is due. An update goes before a preparation, and
    // a preparation before a build: an unready instance that also needs its mods built shows
    // Prepare & play first.
    if (reads.playing.running_game()) return IdleControl::Stop;
    if (offer) return IdleControl::Update;
    if (!ready) return IdleControl::PrepareAndPlay;
    if (needs_build) return IdleControl::BuildAndPlay;
    return IdleControl::Play;
}

std::pair<std::string, std::string_view> idle_label(IdleControl control) {
    switch (control) {
        case IdleControl::Stop: return {tr("Stop"), "stop"};
        case IdleControl::Update: return {tr("Update"), "download-04"};
        case IdleControl::BuildAndPlay: return {tr("Build and play"), "hammer"};
        case IdleControl::PrepareAndPlay: return {tr("Prepare & play"), "play"};
        // Play leaves the switch for the return below it, which also gives the function a result
        // for a value outside the enum. The icon names are literals, so the returned views stay
        // valid.
        case IdleControl::Play: break;
    }
    return {tr("Play"), "play"};
}

std::string busy_text(Busy const& busy) {
    if (!busy.fraction) return busy.label + "\u2026";
    // The fraction is clamped before it is rounded to a whole percent: 0.426 reads 43%, and 1.3
    // reads 100%.
    return fmt::format("{} {:.0f}%", busy.label, std::clamp(*busy.fraction, 0.0f, 1.0f) * 100);
}

std::string launch_command(std::string_view instance_id) {
    return "varneth-launcher play --instance " + shortcut::shell_quote(instance_id);
}

std::vector<PlayMenuEntry> play_menu_entries(PlayReads const& reads, std::string_view version, bool ready,
                                             bool prepared, PlayState const& state, bool desktop_entry) {
    std::vector<PlayMenuEntry> entries;
    // A running game makes `play_state` answer Stop, which isn't `Busy`, so it has to be asked for
    // separately to disable the entries that would prepare or start again.
    bool busy = std::holds_alternative<Busy>(state) || reads.playing.running_game().has_value();
    if (!version.empty()) {
        entries.push_back({.title = tr(prepared ? "Prepare again" : "Prepare"),
                           .description = i18n::tr_with("Read {version}'s files from your own copy",
                                                        {{"version", version_store::version_lock_of(version)}}),
                           .id = "play-prepare",
                           .disabled = busy,
                           .kind = 0,
                           .command = {}});
    }
    // Shown exactly when there is an offer to pass over. It also needs `ready`, as this entry
    // starts the current version without preparing it.
    if (play_offer(reads, version)) {
        entries.push_back({.title = tr("Play without updating"),
                           .description = i18n::tr_with("Stay on {version}",
                                                        {{"version", widgets::version_display_name(version)}}),
                           .id = "play-skip",
                           .disabled = busy || !ready,
                           .kind = 1,
                           .command = {}});
    }
    // The shortcut and the launch command need only an instance with an id, so they stay enabled
    // while something runs. The id and name are copied into the entry, which then doesn't depend
    // on a later selection.
    if (auto const* entry = selected_entry(reads.shared); entry && !entry->id.empty()) {
        entries.push_back({.title = tr(desktop_entry ? "Remove the desktop shortcut" : "Create a desktop shortcut"),
                           .description = std::string(tr("Starts this instance in one click")),
                           .id = "play-shortcut",
                           .disabled = false,
                           .kind = 2,
                           .command = {},
                           .instance = entry->id,
                           .name = entry->name});
    }
    if (auto const* entry = selected_entry(reads.shared); entry && !entry->id.empty()) {
        auto command = launch_command(entry->id);
        entries.push_back({.title = tr("Copy the launch command"), .description = command, .id = "play-command",
                           .disabled = false, .kind = 3, .command = command});
    }
    return entries;
}

std::optional<std::chrono::duration<double>> estimate_time_left(std::chrono::duration<double> elapsed,
                                                                std::uint64_t base, std::uint64_t done,
                                                                std::uint64_t total) {
    // A negative time would wrap to a huge number in the unsigned conversion below.
    if (elapsed.count() < 0) return std::nullopt;
    // Splits the time into whole seconds and the rest in nanoseconds: 12.25 s becomes 12 and
    // 250,000,000. The rest is always under one second, so it fits 32 bits.
    auto whole = std::chrono::floor<std::chrono::seconds>(elapsed);
    auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed - whole);
    return move_window::remaining_time_estimate(static_cast<std::uint64_t>(whole.count()),
                                                static_cast<std::uint32_t>(nanoseconds.count()), base, done, total);
}

std::string time_left_text(std::chrono::duration<double> left) {
    auto seconds = static_cast<std::uint64_t>(std::max(0.0, left.count()));
    // Rounds up to whole minutes: 60 s gives 119 / 60 = 1, "about a minute left", while 61 s gives
    // 120 / 60 = 2, "about 2 min left". A negative time has already become 0.
    auto minutes = (seconds + 59) / 60;
    if (minutes < 2) return tr("about a minute left");
    return i18n::tr_with("about {n} min left", {{"n", std::to_string(minutes)}});
}

PrepareProgress prepare_progress(home_state::HomePage const& state, play_flow::Play const& playing,
                                 ui::WeakEntity<home_state::HomePage> home, launcher::PageContext const& ctx,
                                 FileCounts counts, int stage, std::string_view minecraft_version, bool preview) {
    std::optional<std::chrono::duration<double>> left;
    // The preview fills in sample figures only when no real counts came; with real counts it shows
    // them without a time left. It never touches the stored base.
    if (preview && !counts) {
        counts = std::pair<std::uint64_t, std::uint64_t>(1754, 5160);
        left = std::chrono::seconds(70);
    } else if (!preview) {
        auto const& base = state.prepare_eta_base;
        // With counts, the base is stale when missing or ahead of them: a base taken at 300 files
        // can't serve a run now at 20. Without counts, any base left over is stale and gets
        // cleared.
        bool stale = counts ? !base || base->second > counts->first : base.has_value();
        if (stale) {
            // The base moves to what this frame saw, after the frame, unless a frame
            // before it already moved it there.
            ctx.aux.send(launcher::WindowTask{[home, counts, at = ctx.now()](launcher::Launcher&) {
                best_effort(home.update([&](home_state::HomePage& page) {
                    auto& kept = page.prepare_eta_base;
                    if (!counts) {
                        kept.reset();
                    } else if (!kept || kept->second > counts->first) {
                        kept = std::pair(at, counts->first);
                    }
                }));
            }});
        } else if (counts) {
            // Not being stale means the base exists and its count is no higher than the finished
            // files, so the files done since then can't come out negative.
            left = estimate_time_left(ctx.now() - base->first, base->second, counts->first, counts->second);
        }
    }
    PrepareProgress out;
    // With nothing to count, the newest launch log line stands in for the figures, and the bar and
    // time left stay unset.
    if (!counts) {
        out.text = playing.launch_log().empty() ? std::string() : playing.launch_log().back();
        return out;
    }
    auto done = widgets::group_digits(counts->first);
    auto total = widgets::group_digits(counts->second);
    // The preview over an empty data folder has no version to name.
    out.text = stage == 0 && !minecraft_version.empty() ? i18n::tr_with("Downloading Minecraft {version} from Mojang \u00B7 {done} of {total} files",
                                          {{"version", std::string(minecraft_version)}, {"done", done}, {"total", total}})
                          : i18n::tr_with("Downloading from Mojang \u00B7 {done} of {total} files",
                                          {{"done", done}, {"total", total}});
    out.fraction = static_cast<float>(counts->first) / static_cast<float>(std::max<std::uint64_t>(counts->second, 1));
    if (left) out.time_left = time_left_text(*left);
    return out;
}

}  // namespace varneth::home
