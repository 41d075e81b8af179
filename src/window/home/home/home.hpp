// The rules the Home and Versions pages share, as plain functions of the shared records,
// the pages' state and the services they read, or of their arguments: which instance is selected and which installed version
// it plays, how a version tag is labelled, which update Home offers, how a stats link
// and a release's notes read. None of them draws or touches the disk.
// Thread rule: the UI thread (they read the records of the current frame or handler).
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "game/instances/instance.hpp"
#include "game/release_selection/release_selection.hpp"
#include "window/home/home_state/home_state.hpp"
#include "ui/entity.hpp"
#include "window/root/launcher/messages.hpp"
#include "window/root/launcher/page_context.hpp"
#include "window/jobs/operation_queue/operation_queue.hpp"
#include "window/jobs/play_flow/play_flow.hpp"
#include "window/root/shared_state/shared_state.hpp"
#include "window/kit/widgets/version_tag.hpp"

namespace varneth::home {

using instances::Instance;
using release_selection::ReleaseRecord;
using shared_state::Shared;

// The first entry whose id is exactly `id`.
Instance const* find_instance_entry(std::span<Instance const> entries, std::string_view id);
// The entry of the settings' `instance` ("varneth" when unset), else the first entry;
// none for an empty list.
Instance const* selected_entry(Shared const& shared);

// The installed tag the entry plays: none for a Minecraft: Java Edition instance; its
// pinned version when installed; else the default of its channel among `installed_versions`.
std::optional<std::string> version_for_instance(Shared const& shared, Instance const& entry);
// `version_for_instance` of the selected entry; with no entry (or a Java one), the
// default over `installed_versions` preferring Nightlies.
std::optional<std::string> selected_version(Shared const& shared);

// True only when Play would start the developer offline game for the selected
// instance: it plays without a sign-in. Looks at the installed versions on disk.
bool resolve_play_target(Shared const& shared);

using widgets::short_build_commit;
using widgets::version_tag_label;

// The recommended release unless it is installed or is the release whose update failed.
std::optional<ReleaseRecord> release_offer(std::span<ReleaseRecord const> releases,
                                           std::span<std::string const> installed,
                                           std::optional<ReleaseRecord> const& update_candidate);
// The update Home offers the selected instance from the release list: only for a
// Varneth instance that follows weekly builds with no pinned version, with a version
// present and the list loaded.
std::optional<ReleaseRecord> update_offer(Shared const& shared, home_state::VersionsPage const& versions_page,
                                          operation_queue::OperationQueue const& operations, bool version_present);

// Measures the installed versions' folders on a worker when `installed` differs from
// the list last measured; the answer comes back through `sender` as
// `VersionSizesMeasured`. The Versions page asks for it after a frame that drew the
// sizes (`ask_version_sizes`).
void measure_version_sizes(home_state::VersionsPage& page, std::vector<std::string> const& installed,
                           launcher::MessageSender const& sender);
// What a frame of the Versions page does instead of measuring: when the installed list
// differs from the one measured, it posts the measuring of this frame's list to the
// window's own channel, which runs it after the frame on the page's state (`page`, the
// handle of `versions`).
void ask_version_sizes(Shared const& shared, home_state::VersionsPage const& versions,
                       ui::WeakEntity<home_state::VersionsPage> page, launcher::PageContext const& ctx);

// The version a Varneth entry is pinned to while it is not installed; none for a
// Minecraft: Java Edition entry, an unpinned one or an installed pin.
std::optional<std::string> missing_version_of(Instance const& entry, std::span<std::string const> installed);
// Whether "Join" may be pressed: the invite field holds a friend's invite code, and
// either no version is to be played (`version` empty: a Minecraft: Java Edition
// instance, whose Join says why it can't) or the selected instance could start its
// version now (no game runs, nothing starts or prepares, the version is prepared).
// `code` is the field's text.
bool invite_join_enabled(std::string_view code, Shared const& shared, play_flow::Play const& playing,
                         std::string_view version);

// The website trimmed, its trailing "/" cut, then "/stats"; none unless it is https.
std::optional<std::string> stats_page_link(std::string_view website);

struct NotesSection {
    std::string title;
    std::vector<std::string> changes;
    bool operator==(NotesSection const&) const = default;
};
struct ForPlayers {
    std::vector<std::string> changes;
    bool operator==(ForPlayers const&) const = default;
};
using ReleaseNotesSummary = std::variant<std::monostate, ForPlayers, std::vector<NotesSection>>;
// The "### " sections of release notes with their "- " changes (trailing issue
// references cut); the "For players" section alone when there is one; "Contributors"
// never counts.
ReleaseNotesSummary release_notes_summary(std::string_view notes);
// The same, worked out once per notes text and kept: the release list asks for every
// row it builds, every frame. Kept per thread.
std::shared_ptr<ReleaseNotesSummary const> kept_release_notes_summary(std::string_view notes);
// The line a page shows of a release's notes: of the notes rendered as plain text, the
// first line of 25 bytes or more not beginning with "---", without its leading "- "
// markers, cut to 140 characters and "…" when longer; none when no line fits.
std::optional<std::string> release_headline(std::string_view notes);

}  // namespace varneth::home
