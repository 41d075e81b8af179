/*
 * Turns a build event into one sentence in the active language. The event's kind picks the
 * sentence and decides which of the other fields are read, so a sender must fill those its kind
 * uses; the rest are ignored. Numbers are rounded and put into text before translation, and the
 * templates take them by name, so a translation can reorder them. Nothing is stored between
 * events.
 */
#include "content/native_mods/build_progress.hpp"

#include <algorithm>
#include <cmath>

#include "services/i18n/i18n.hpp"

namespace varneth::native_mods {

namespace {

using Kind = NativeBuildProgress::Kind;

// The one profile native builds are made with; a word, never translated.
constexpr std::string_view k_profile = "optimized";

// Rounded down, so a megabyte counts once it is complete: 1'999'999 bytes show as 1.
std::string megabytes_down(std::uint64_t bytes) {
    return std::to_string(bytes / 1'000'000);
}

// Rounded up and at least 1, so a tiny download never shows "of 0 MB".
std::string megabytes_up(std::uint64_t bytes) {
    // Adding one for a remainder after the division can't overflow, which adding 999'999 to the
    // bytes first could for a huge count. For example 2'000'001 gives 2 + 1 = 3.
    std::uint64_t whole = bytes / 1'000'000 + (bytes % 1'000'000 != 0 ? 1 : 0);
    return std::to_string(whole == 0 ? 1 : whole);
}

}  // namespace

std::string native_route_text(NativeRoute route) {
    // Any route other than `Prebuilt` reads as up to date, so a new route needs its own branch
    // here.
    if (route == NativeRoute::Prebuilt) {
        return std::string(i18n::tr("Prebuilt game: only the mods compile"));
    }
    return std::string(i18n::tr("Up to date (no build needed)"));
}

std::string build_step_text(NativeBuildProgress const& event) {
    switch (event.kind) {
        case Kind::DownloadingToolchain: {
            // Clamped before rounding, so a fraction slightly over 1 still shows 100% and a
            // negative one 0%, and the cast to unsigned gets no negative number.
            auto percent = static_cast<std::uint64_t>(std::lround(std::clamp(event.fraction, 0.0F, 1.0F) * 100.0F));
            return i18n::tr_with("Downloading Rust {version} (once): {done}%",
                                 {{"version", "1.99.1"}, {"done", std::to_string(percent)}});
        }
        case Kind::BuildingMixinsTool:
            return std::string(i18n::tr("Building varneth-mixins (once)"));
        case Kind::DownloadingSource:
            // A revision shorter than seven characters is shown whole, and an empty one is no
            // error.
            return i18n::tr_with("Downloading Varneth's source at {revision}",
                                 {{"revision", event.text.substr(0, 7)}});
        case Kind::ApplyingMixins:
            return std::string(i18n::tr("Applying the mixins"));
        case Kind::ReusingPatchedSource:
            return std::string(i18n::tr("Reusing patched game source"));
        case Kind::RouteChosen:
            // The profile is joined on after translation, giving "Prebuilt game: only the mods
            // compile (optimized)".
            return native_route_text(event.route) + " (" + std::string(k_profile) + ")";
        case Kind::CompilingGame:
            // The total is optional for this kind; without it the sentence drops "of {total}"
            // instead of showing a zero.
            if (event.total) {
                return i18n::tr_with("Compiling the game ({profile}): {done} of {total} crates, now {name}",
                                     {{"profile", std::string(k_profile)},
                                      {"done", std::to_string(event.done)},
                                      {"total", std::to_string(*event.total)},
                                      {"name", event.text}});
            }
            return i18n::tr_with("Compiling the game ({profile}): {done} crates, now {name}",
                                 {{"profile", std::string(k_profile)}, {"done", std::to_string(event.done)}, {"name", event.text}});
        case Kind::CheckingDependencyPins:
            return std::string(i18n::tr("Checking native dependency pins and the game graph"));
        case Kind::DownloadingModTools:
            // Done is rounded down and the total up, so the shown count can't pass the shown total
            // while the bytes don't. A total that is not known counts as 0 and shows as 1 MB.
            return i18n::tr_with("Getting the mod tools for {build}: {done} of {total} MB",
                                 {{"build", event.text},
                                  {"done", megabytes_down(event.done)},
                                  {"total", megabytes_up(event.total.value_or(0))}});
        case Kind::KeptModTools:
            return i18n::tr_with("Using the mod tools for {build} kept from an earlier build", {{"build", event.text}});
        case Kind::CheckingMods:
            // One mod has a sentence of its own, since a singular can't be made by filling in the
            // count; zero takes the plural.
            if (event.done == 1) {
                return std::string(i18n::tr("Checking 1 mod"));
            }
            return i18n::tr_with("Checking {count} mods", {{"count", std::to_string(event.done)}});
        case Kind::Message:
            // Passed through without a lookup or filling in, so braces in the text survive.
            return event.text;
        case Kind::CompilingModsOnPrebuilt:
            return std::string(i18n::tr("Compiling the mods against the prebuilt game"));
        case Kind::CompilingMod:
            // Unlike the game's crates, this sentence has no form without a total; a missing one
            // shows as 0.
            return i18n::tr_with("Compiling {mod} ({done} of {total})",
                                 {{"mod", event.text}, {"done", std::to_string(event.done)}, {"total", std::to_string(event.total.value_or(0))}});
        case Kind::Installing:
            return std::string(i18n::tr("Installing the build"));
        case Kind::CleaningUp:
            return std::string(i18n::tr("Cleaning up the last build…"));
        case Kind::WaitingForLock:
            return std::string(i18n::tr("Waiting for another build or a cache cleanup to finish…"));
        case Kind::LeftOut:
            // An event sent without its details falls back to the plain text instead of reading an
            // empty optional.
            return event.left_out ? left_out_text(*event.left_out) : event.text;
        case Kind::Finished:
            return i18n::tr_with("Your mods are built (took {secs} s).", {{"secs", std::to_string(event.done)}});
    }
    // Reached only by a value outside the enum. The switch has no default label, so a compiler's
    // switch warning can point out a kind that was added without a sentence.
    return event.text;
}

}  // namespace varneth::native_mods
