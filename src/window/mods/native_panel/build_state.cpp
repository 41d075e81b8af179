// The selected instance's planned native build as its one-entry cache holds it (the root
// fills it off the UI thread), and what a native mod's row says of it: a title, its explanation, an icon
// and a colour, worked out from memory only since every visible row asks every frame.
#include <algorithm>

#include <fmt/core.h>

#include "content/native_mods/build_state.hpp"
#include "content/native_mods/native_fit.hpp"
#include "content/native_mods/verdicts.hpp"
#include "services/i18n/i18n.hpp"
#include "window/mods/native_panel/native_panel.hpp"
#include "window/mods/native_panel/panel_parts.hpp"

namespace varneth::native_panel {

namespace {

using launcher::BuildChoiceEntry;
using launcher::ModPlanEntry;
using parts::tr;

// A plan status flattened for the window: verdict 0 is ready, 1 ready with a note, 2 needs a
// choice, 3 refused. Only verdict 2 has a title, and the number of texts differs by verdict: none,
// one, three and one.
struct Entry {
    std::uint8_t verdict;
    std::string title;
    std::vector<std::string> texts;
};

Entry entry_of(native_projects::ModStatus const& status) {
    if (std::holds_alternative<native_projects::Ready>(status)) return {0, {}, {}};
    if (auto const* note = std::get_if<native_projects::ReadyWithNote>(&status)) return {1, {}, {note->note}};
    if (auto const* choice = std::get_if<native_projects::NeedsChoice>(&status)) {
        // The order is fixed: native_mod_build_state reads the fit at 0, what leaving the mod out
        // means at 1 and the waiting text at 2.
        return {2, choice->headline, {choice->fit, choice->without, choice->waiting}};
    }
    // The last alternative is taken without a test, so a new kind of ModStatus needs its own
    // branch above or std::get throws.
    return {3, {}, {std::get<native_projects::Refused>(status).reason}};
}

}  // namespace

// Keeps the plan's order. The mod's name becomes the entry's key, which rows are later matched
// against.
std::vector<ModPlanEntry> plan_entries(native_projects::NativeBuildPlan const& plan) {
    std::vector<ModPlanEntry> entries;
    for (auto const& mod : plan.mods) {
        auto entry = entry_of(mod.status);
        entries.push_back({mod.name, entry.verdict, std::move(entry.title), std::move(entry.texts)});
    }
    return entries;
}

// Names all that the cached plan depends on here: the mods, the base version and the permission
// for native mods. Allowing them turns "None" into "Some(...)", so a plan made before the
// permission no longer matches.
std::string build_choice_key(NativeReads const& reads, instances::Instance const& instance,
                             std::optional<std::string> const& base) {
    auto allowed = reads.shared.settings.native_mods_allowed_at;
    return parts::instance_mods_key(instance.home) + base.value_or("") +
           (allowed ? fmt::format("Some({})", *allowed) : std::string("None"));
}

std::optional<std::string> build_base(NativeReads const& reads, instances::Instance const& instance) {
    return native_mods::native_build_for(played_version(reads.shared, instance), reads.shared.installed_versions,
                                         native_mods::IgnoreGiven::No);
}

// Nullopt means that no plan can be shown, not that the plan is empty. A preview plan wins;
// otherwise the cache entry must be Ready and its key must match the present state. The caller
// gets a copy, so later cache changes don't reach it.
std::optional<std::vector<ModPlanEntry>> known_build_choice(NativeReads const& reads) {
    auto const& native = reads.native;
    if (native.preview_choice) return native.preview_choice;
    auto const* instance = panel_instance(reads.shared);
    if (!instance) return std::nullopt;
    auto const& cache = native.build_choice_cache;
    if (!cache || cache->state != BuildChoiceEntry::State::Ready) return std::nullopt;
    if (cache->key != build_choice_key(reads, *instance, build_base(reads, *instance))) return std::nullopt;
    return cache->plan;
}


// An unknown plan answers false, so a mod counts as unfit only once a current plan refuses it with
// verdict 3.
bool plan_says_unfit(NativeReads const& reads, std::string const& key) {
    auto plan = known_build_choice(reads);
    if (!plan) return false;
    return std::any_of(plan->begin(), plan->end(), [&](ModPlanEntry const& entry) {
        return entry.key == key && entry.verdict == 3;
    });
}

// The order of the checks decides what the row says: a running build comes first, then a failed
// one, then a build that already has the mods, and the plan's verdict last. Nullopt, for an
// unknown status, a missing plan or a mod outside it, leaves the row without a state.
std::optional<NativeModState> native_mod_build_state(NativeReads const& reads, std::string const& key) {
    auto const& palette = reads.shared.palette;
    auto muted = palette.hint_ink.rgba();
    auto accent = palette.accent.rgba();
    auto success = palette.success.rgba();
    auto warning = palette.warning.rgba();
    auto const* instance = panel_instance(reads.shared);
    if (!instance) return std::nullopt;
    auto status = known_native_status(reads, *instance);
    if (status == 255) return std::nullopt;
    auto const& native = reads.native;
    bool here = native.build_instance == instance->id;
    // A build status alone only says that some build is running; the instance id tells whether it
    // is this one's.
    bool running_here = native.build_status && here;
    auto plan = known_build_choice(reads);
    if (!plan) return std::nullopt;
    auto entry = std::find_if(plan->begin(), plan->end(), [&](ModPlanEntry const& e) { return e.key == key; });
    if (entry == plan->end()) return std::nullopt;
    // The last build of this instance has ended: its failure or its notice stands.
    bool report = here && !native.build_status && (native.build_error || native.build_notice);
    auto const& failed = native.build_failed_mods;
    // Failed mods may still be listed when no error or notice stands. The row then says that the
    // mod failed last time instead of speaking of the build just ended.
    bool unbuilt = here && std::find(failed.begin(), failed.end(), key) != failed.end();
    auto text = [](char const* t) { return tr(t); };
    if (running_here) return NativeModState{text("Building"), text("The build is running. Cancel it from the card above."), "refresh", accent};
    if (native.build_status) {
        return NativeModState{text("Another build is running"), text("This instance's build waits until it finishes."), "refresh", muted};
    }
    if (unbuilt) {
        auto detail = report ? native_mods::failed_build_stays_on_text(key) : native_mods::failed_last_time_text(key);
        return NativeModState{native_mods::did_not_build_label(key), detail, "information-circle", warning};
    }
    // Asked before the verdict, so a mod already built in doesn't go on showing what its plan
    // entry said. The 3 follows ModsComparison's numbering, which native_status_of casts.
    if (status == 3) return NativeModState{text("Nothing to build"), text("Your game already has this mod."), "tick-02", success};
    auto texts = entry->texts;
    // Padding to three makes each index below valid for any verdict; a text the entry lacks shows
    // as empty.
    texts.resize(3);
    switch (entry->verdict) {
        case 0:
            return NativeModState{text("Needs no build by itself"),
                                  text("This mod uses the game as it ships, so Varneth can start without building when "
                                       "every enabled mod is like this."),
                                  "flash", accent};
        case 1: return NativeModState{text("Fits this game"), texts[0], "tick-02", success};
        case 2: {
            // The last build of this instance names the mod: why it stopped, else what
            // leaving it out means.
            bool mentioned = report && mod_in_worlds_question(reads, key);
            return NativeModState{entry->title, texts[0] + "\n" + (mentioned ? texts[2] : texts[1]), "information-circle", warning};
        }
        default: break;
    }
    // Verdict 3 ends here with the refusal's reason as its text, as would any number without a
    // case above.
    return NativeModState{text("Needs attention"), texts[0], "information-circle", warning};
}

}  // namespace varneth::native_panel
