// The one record every instance dialog works on, `InstanceForm`, which the `Launcher`
// holds while a dialog is open; the window's copy of Mojang's version list; and the
// value rules of the form's texts: memory, window size, the version tags a choice
// offers, and the names the form suggests.
// Thread rule: plain values and pure functions.
#pragma once

#include "services/i18n/time_labels.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "game/instances/instance.hpp"
#include "game/instances/instance_records.hpp"
#include "game/minecraft/version_list.hpp"
#include "game/release_selection/release_selection.hpp"
#include "ui/display_list.hpp"
#include "window/jobs/long_jobs/long_jobs.hpp"

namespace varneth::instance_form {

// 0 a Varneth instance, 1 vanilla Minecraft: Java Edition, 2 modded.
using InstanceKind = std::uint8_t;
inline constexpr InstanceKind k_varneth = 0;
inline constexpr InstanceKind k_vanilla = 1;
inline constexpr InstanceKind k_modded = 2;

// Loader codes: 0 Fabric, 1 Quilt, 2 Forge, 3 NeoForge.
inline constexpr std::uint8_t k_loader_count = 4;
// "Fabric", "Quilt", "Forge", "NeoForge"; "Fabric" past the end.
std::string_view loader_name(std::uint8_t loader);
// "fabric", "quilt", "forge", "neoforge".
std::string_view loader_id(std::uint8_t loader);
instances::LoaderKind loader_kind(std::uint8_t loader);
std::uint8_t loader_code(instances::LoaderKind kind);

namespace picture {
struct Keep {};
struct Remove {};
struct New {
    std::shared_ptr<std::vector<std::uint8_t> const> bytes;
    // The picture as the dialog draws it.
    std::shared_ptr<ui::ImageData const> preview;
};
}  // namespace picture
using PictureChoice = std::variant<picture::Keep, picture::Remove, picture::New>;

struct LoaderVersionEntry {
    std::string version;
    bool stable = false;
};
// Which (Minecraft version, loader) a loader list answers.
using LoaderKey = std::pair<std::string, std::uint8_t>;
namespace loader_versions {
struct NotAsked {};
struct Loading {
    LoaderKey key;
};
struct Loaded {
    LoaderKey key;
    std::shared_ptr<std::vector<LoaderVersionEntry> const> list;
};
struct Failed {
    LoaderKey key;
    // The service's own account, for the details line.
    std::string message;
    // The service has no loader at all for this Minecraft version: the form says so in
    // the player's words, since another version is the way on.
    bool no_loader = false;
};
}  // namespace loader_versions
using LoaderVersions =
    std::variant<loader_versions::NotAsked, loader_versions::Loading, loader_versions::Loaded, loader_versions::Failed>;

struct GameChoice {
    // Absent: the newest release.
    std::optional<std::string> minecraft;
    // Absent: the loader's newest stable version.
    std::optional<std::string> loader_version;
    LoaderVersions loader_version_list;
    bool show_snapshots = false;
    bool show_old = false;
};

struct InstanceForm {
    std::optional<instances::InstanceIcon> icon;
    // The id of the edited instance; absent for a new one.
    std::optional<std::string> editing;
    // The edited instance as the fields were filled from it: when the window reads it
    // again changed (another program renamed it), each field still as it was filled
    // takes the new value, and one the user changed keeps what was typed.
    std::optional<instances::Instance> shown;
    // The sentence under the form that says what failed, in the player's words, and the
    // facts behind it (a service's own text, a path) for its details line; a sentence
    // the form words alone has none.
    std::optional<std::string> error;
    std::string error_details;
    GameChoice game;
    InstanceKind kind = k_varneth;
    std::uint8_t loader = 0;
    // Absent: the newest build of `channel`.
    std::optional<std::string> version;
    PictureChoice picture = picture::Keep{};
    std::optional<std::string> logo;
    // A maximum memory chosen while the form is open and not written yet.
    std::optional<std::uint32_t> memory;
    bool copy_from_selected = false;
    long_jobs::Ticket saving;
    // Duplicate is making a copy of the edited instance (`saving` is set with it).
    bool copying = false;
    // What stops the running save or copy while it waits for another program's lock; it
    // also tells that job's answers from those of a job the form no longer waits for.
    std::stop_source job{std::nostopstate};
    // While that job waits: the sentence that says for whom, and whether Cancel may stop
    // it there (a new instance already made is finished, not left half made).
    struct Wait {
        std::string sentence;
        bool stoppable = false;
    };
    std::optional<Wait> waiting;
    // Cancel stopped the job while it waited: its answer closes the form.
    bool cancelled = false;
    bool confirm_discard = false;
    // The Varneth releases the instance follows.
    instances::Channel channel = instances::Channel::Stable;

    void show_error(std::string sentence, std::string details = {}) {
        error = std::move(sentence);
        error_details = std::move(details);
    }
};

namespace minecraft_versions {
struct NotAsked {};
struct Loading {};
struct Loaded {
    std::shared_ptr<minecraft::VersionManifest const> manifest;
};
struct Failed {
    // The fetch's own account, for the details line under the form's sentence.
    std::string message;
};
}  // namespace minecraft_versions
using MinecraftVersions = std::variant<minecraft_versions::NotAsked, minecraft_versions::Loading,
                                       minecraft_versions::Loaded, minecraft_versions::Failed>;

// The newest release id of a loaded list.
std::optional<std::string> newest_release(MinecraftVersions const& versions);
// The form's Minecraft version: the chosen one, else the newest release of the list.
std::optional<std::string> effective_minecraft(InstanceForm const& form, MinecraftVersions const& versions);

// A typed memory: empty (the default), a number of MB, or invalid.
struct Memory {
    enum class Kind : std::uint8_t { Empty, Megabytes, Invalid };
    Kind kind = Kind::Empty;
    std::uint32_t megabytes = 0;
    bool operator==(Memory const&) const = default;
};
// "6144", " 6144 MB ", "6g", "6 GB" give 6144; "", "OFF" give empty; "1.5g", "-1",
// "6 G B" are invalid.
Memory parse_memory(std::string_view text);

// Both empty: none; both positive whole numbers: the size; anything else: an error.
struct WindowSize {
    enum class Kind : std::uint8_t { None, Size, Error };
    Kind kind = Kind::None;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(WindowSize const&) const = default;
};
WindowSize parse_window_size(std::string_view width, std::string_view height);

// The tags a version choice offers: the release list's entries with a build for this
// computer, then the installed tags; each tag once, at its first place.
std::vector<std::string> choosable_version_tags(std::vector<release_selection::ReleaseRecord> const& releases,
                                                std::vector<std::string> const& installed);

// One version the Stable channel offers: a stable release, or the newest Nightly of a
// week with that week's Monday ("YYYY-MM-DD").
struct StablePick {
    std::string tag;
    std::optional<std::string> week;
    bool operator==(StablePick const&) const = default;
};
// The stable releases after "v0.2.97" among the choosable tags when there are any;
// otherwise one Nightly per calendar week (weeks start on Monday), newest week first.
std::vector<StablePick> stable_channel_versions(std::vector<std::string> const& choosable);

// The text after a Nightly tag's date and its "-" ("b2" of "nightly-2026-01-15-b2");
// none for any other tag, or one that stops there.
std::optional<std::string> nightly_suffix(std::string_view tag);

using i18n::format_month_day;

// `base`, else "{base} 2", "{base} 3", … whichever no taken name equals (ASCII case
// folded).
std::string unique_instance_name(std::string_view base, std::vector<std::string> const& taken);

// The name of a game by its loader: "{loader} {version}" with a mod loader, else
// "Vanilla {version}"; an instance made with an empty name takes it.
std::string loader_label(std::optional<instances::LoaderKind> loader, std::string_view version);
// The mod loader a form of this kind plays with: its loader when modded, else none.
std::optional<instances::LoaderKind> chosen_loader(InstanceKind kind, std::uint8_t loader);

}  // namespace varneth::instance_form
