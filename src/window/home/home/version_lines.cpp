/*
 * Words and decides what a version's line shows, from the shared records and the page's small
 * state. The usage texts build on each other: `users_of` finds the instances, `names_text`
 * shortens the list, and `users_text` and `bin_tip` put it into sentences, with `in_use_tip`
 * joining the search and the tip. `use_choice` and `on_remove_pressed` only answer what a press
 * would mean; the pinning and the removal are left to the caller. The platform notice goes in two
 * steps, first detecting the computer, then choosing the text.
 */
#include "window/home/home/version_lines.hpp"

#include <algorithm>

#if defined(__APPLE__)
#include <sys/sysctl.h>
#endif

#include "game/instances/change_losses.hpp"
#include "game/instances/store.hpp"
#include "game/instances/versions.hpp"
#include "game/versions/imported_builds.hpp"
#include "game/versions/installed_versions.hpp"
#include "game/versions/version_tags.hpp"
#include "game/version_store/version_store.hpp"
#include "services/i18n/i18n.hpp"
#include "game/self_update/update_check.hpp"
#include "window/kit/widgets/version_tag.hpp"

namespace varneth::home {

namespace {

// Up to two names are written out; from three on only the first is, and the rest are counted: four
// users give the first name and "3 other instances". An empty list gives an empty text.
std::string names_text(std::vector<std::string> const& users) {
    if (users.size() <= 2) {
        std::string out;
        for (auto const& name : users) out += (out.empty() ? "" : ", ") + name;
        return out;
    }
    return i18n::tr_with("{name} and {count} other instances",
                         {{"name", users.front()}, {"count", std::to_string(users.size() - 1)}});
}

}  // namespace

std::string version_name(std::string_view tag) {
    // Native builds are told by their tag's prefix and named by another helper than the other
    // versions.
    if (tag.starts_with("native-")) return widgets::version_display_name(tag);
    return widgets::version_title_text(tag);
}

std::vector<std::string> group_tags(Shared const& shared, operation_queue::OperationQueue const& operations,
                                    std::function<bool(std::string const&)> const& keep) {
    std::vector<std::string> tags;
    // Goes through the two lists by pointer, so neither is copied. Versions being removed keep
    // their line until the queue lets go of them.
    for (auto const* list : {&shared.installed_versions, &operations.removing()}) {
        for (auto const& tag : *list) {
            if (keep(tag)) tags.push_back(tag);
        }
    }
    return tags;
}

std::vector<std::string> users_of(Shared const& shared, std::string_view tag) {
    std::vector<std::string> names;
    for (auto const& entry : shared.instances) {
        // Compares the version the instance resolves to, not its `version` field, which is empty
        // for one that follows the latest. Such an instance counts as a user too.
        if (!entry.java && version_for_instance(shared, entry) == tag) names.push_back(entry.name);
    }
    return names;
}

std::string users_text(std::vector<std::string> const& users, bool installed) {
    // Only an installed version is worth saying nobody plays; for others an empty text leaves the
    // line out.
    if (users.empty()) return installed ? std::string(i18n::tr("No instance plays it")) : std::string();
    if (users.size() <= 2) return i18n::tr_with("Used by {names}", {{"names", names_text(users)}});
    return i18n::tr_with("Used by {name} and {count} other instances",
                         {{"name", users.front()}, {"count", std::to_string(users.size() - 1)}});
}

// Expects at least one user, which `in_use_tip` makes sure of. Each form is a whole sentence of
// its own, so a translation can change more than the pronoun.
std::string bin_tip(std::vector<std::string> const& users) {
    return i18n::tr_with(users.size() == 1 ? "In use by {names}. Pick another version for it first."
                                           : "In use by {names}. Pick another version for them first.",
                         {{"names", names_text(users)}});
}

std::vector<std::string> build_details(std::string_view tag, bool glass) {
    std::vector<std::string> parts;
    if (tag.starts_with("native-")) {
        // A native build without a known base adds nothing here, not even its tag in the glass
        // look.
        if (auto base = versions::native_base_of(tag)) {
            parts.push_back(i18n::tr_with("Built on {base}", {{"base", glass ? widgets::version_display_name(*base) : *base}}));
            if (glass) parts.emplace_back(tag);
        }
    }
    // Checked apart from the native prefix, by whether an import record can be read for the tag. A
    // base without a label is shown by its raw tag.
    if (auto imported = versions::read_imported_version(tag)) {
        parts.push_back(i18n::tr_with("Game files from {base}",
                                      {{"base", version_tag_label(imported->base).value_or(imported->base)}}));
        parts.push_back(imported->file);
    }
    return parts;
}

// The choice either pins the instance or lets it follow again, depending on whether the tag is the
// one it would get by following. Say that is v0.3.0: an instance pinned to v0.2.0 gets nothing on
// the v0.2.0 line and "Play the latest" on v0.3.0, while an unpinned one gets "Keep" on v0.2.0 and
// nothing on v0.3.0.
std::optional<std::pair<std::string, std::string>> use_choice(Shared const& shared, std::string_view tag) {
    auto const* target = selected_entry(shared);
    if (!target || target->java) return std::nullopt;
    auto follow = target->channel == instances::Channel::Nightly ? versions::FollowNightlies::Yes
                                                                 : versions::FollowNightlies::No;
    std::optional<std::string_view> selected;
    if (shared.settings.selected) selected = *shared.settings.selected;
    auto newest = versions::default_version_tag(follow, shared.installed_versions, selected);
    if (newest != tag) {
        if (target->version == tag) return std::nullopt;
        return std::pair(target->id, i18n::tr_with("Keep {instance} on this version. To follow new ones again, choose "
                                                   "Latest in its settings, Installation.",
                                                   {{"instance", target->name}}));
    }
    // Without a pin the instance already follows to this version. One pinned to this very tag
    // still gets the choice, since following differs from staying here once a newer version
    // arrives.
    if (!target->version) return std::nullopt;
    return std::pair(target->id, i18n::tr_with("Play the latest in {instance}. It moves to each new one.",
                                               {{"instance", target->name}}));
}

// One tag is remembered for the whole page, so pressing another line moves the question there: A,
// then B, then A asks all three times. The tag isn't cleared on the confirming press.
bool on_remove_pressed(home_state::VersionsPage& page, std::string const& tag) {
    if (page.remove_confirm_tag == tag) return true;
    page.remove_confirm_tag = tag;
    return false;
}

std::optional<std::string> in_use_tip(Shared const& shared, std::string_view tag) {
    auto users = users_of(shared, tag);
    if (users.empty()) return std::nullopt;
    return bin_tip(users);
}

void toggle_whats_new(home_state::VersionsPage& page, std::optional<std::string> const& newest, std::string const& tag) {
    // Before the first click the newest release of a loaded list stands open.
    home_state::toggle_whats_new(page, page.release_list_state == home_state::ReleaseList::Loaded ? newest : std::nullopt, tag);
}

std::string version_choice_label(Instance const& entry) {
    // Both Java cases return inside this block, so the `version` field is read for Varneth
    // instances only.
    if (entry.java) {
        if (!entry.java->loader) return entry.java->minecraft;
        return entry.java->minecraft + " \u00B7 " + std::string(instances::loader_display_name(entry.java->loader->kind)) + " " +
               entry.java->loader->version;
    }
    if (!entry.version) return std::string(i18n::tr("Latest version"));
    return widgets::version_display_name(*entry.version);
}

std::optional<std::string> developer_build_status(std::string_view tag, bool prepared) {
    auto label = version_store::developer_build_label(tag);
    if (!label) return std::nullopt;
    return *label + " \u00B7 " + std::string(i18n::tr(prepared ? "Ready" : "Needs preparing"));
}

// Only a Mac launcher built for Intel looks further; every other build, an Apple Silicon one
// included, answers `Other`.
BuildPlatform this_build_platform() {
#if defined(__APPLE__) && defined(__x86_64__)
    // Rosetta says so of the processes it translates.
    int translated = 0;
    std::size_t size = sizeof translated;
    // The call fails on a system that doesn't know this name, and a native process reads 0; both
    // count as a real Intel Mac. `size` must hold the buffer's size before the call.
    if (sysctlbyname("sysctl.proc_translated", &translated, &size, nullptr, 0) == 0 && translated == 1) {
        return BuildPlatform::IntelLauncherOnAppleSilicon;
    }
    return BuildPlatform::IntelMac;
#else
    return BuildPlatform::Other;
#endif
}

// Only the Intel launcher on Apple Silicon gets a link, because there another download solves the
// problem. `Other` leaves the switch for the general text at the end.
PlatformBuildNotice platform_build_notice(BuildPlatform platform, std::string_view website) {
    switch (platform) {
        case BuildPlatform::IntelMac:
            return {std::string(i18n::tr("This version has no Intel Mac build. A version you already have keeps working.")),
                    std::nullopt};
        case BuildPlatform::IntelLauncherOnAppleSilicon:
            return {std::string(i18n::tr("You're running the Intel launcher on an Apple Silicon Mac. Download the Apple "
                                         "Silicon launcher.")),
                    self_update::install_docs_url(website)};
        case BuildPlatform::Other: break;
    }
    return {std::string(i18n::tr("No build for this platform")), std::nullopt};
}

}  // namespace varneth::home
