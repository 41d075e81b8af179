// Whether a native mod fits the game build an instance is about to run, and the
// sentences that say so: made for exactly this build, made for another one but using
// nothing that changed, or tied to the build it was made for. The planner, the build
// driver and its runners word every verdict through here, so the window and the
// terminal say the same.
// Thread rule: pure functions, except `judge_native_mod`, which reads the mod's
// uses.json and calls the caller's comparer on the caller's thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "base/result.hpp"
#include "content/native_mods/left_out.hpp"
#include "content/native_mods/surface/surface.hpp"
#include "content/native_mods/surface/uses_check.hpp"

namespace varneth::native_mods {

// How the build a mod was made for stands to the target build; only `ModNewer` changes
// a wording.
enum class BuildRelation : std::uint8_t { ModNewer = 0, GameNewer = 1, SameOrUnknown = 2 };

// A change of the game's mod interface that touches a mod, as the uses check finds it.
using ApiChange = surface::UseDrift;

struct MadeForThisGame {
    bool operator==(MadeForThisGame const&) const = default;
};
struct FitsToo {
    std::string made_for;
    bool operator==(FitsToo const&) const = default;
};
struct OnlyMadeFor {
    std::string made_for;
    // "internals", or the native table that reaches into the game's code.
    std::string declaration;
    BuildRelation relation = BuildRelation::SameOrUnknown;
    bool operator==(OnlyMadeFor const&) const = default;
};
struct UsesUnknown {
    std::string made_for;
    BuildRelation relation = BuildRelation::SameOrUnknown;
    bool operator==(UsesUnknown const&) const = default;
};
struct UsesChanged {
    std::string made_for;
    std::vector<ApiChange> changes;
    BuildRelation relation = BuildRelation::SameOrUnknown;
    bool operator==(UsesChanged const&) const = default;
};
using ModVerdict = std::variant<MadeForThisGame, FitsToo, OnlyMadeFor, UsesUnknown, UsesChanged>;

// True for the two verdicts a build keeps the mod under.
bool verdict_fits(ModVerdict const& verdict);

// Nightly ids carry a date ("nightly-YYYY-MM-DD…"): those are ordered; anything else
// is `SameOrUnknown`.
BuildRelation build_relation(std::string_view made_for, std::string_view target);

// The target build's mod-API surface for a mod's uses table, or why it can't be had.
using UsesComparer =
    std::function<Result<std::shared_ptr<surface::Surface const>>(surface::UsesTable const& table)>;

// What a mod brings to be judged: the build its package was made for, the declaration
// through which it reaches into the game (`native_declaration_label`), and its folder
// (which holds uses.json).
struct JudgedMod {
    std::string made_for;
    std::optional<std::string> declaration;
    std::filesystem::path folder;
};

// The verdict against `target`; fails only with the comparer's failure: every problem
// of uses.json (missing, over 4 MiB, unreadable, made for another build) is
// `UsesUnknown`.
Result<ModVerdict> judge_native_mod(JudgedMod const& mod, std::string_view target, UsesComparer const& comparer);

// "the hook {name}" and the other kinds' labels; an id of no known kind unchanged.
std::string api_item_label(std::string_view item);
std::string describe_api_change(ApiChange const& change);
// The first five changes joined with "; ", and a count of the rest.
std::string summarize_api_changes(std::span<ApiChange const> changes);
// One name alone; "{first} and {last}" with ", " inside `first`; empty for none.
std::string join_names(std::span<std::string const> names);

std::string verdict_headline(std::string_view mod, ModVerdict const& verdict);
// `build` is the caller's label of the target build.
std::string verdict_detail(std::string_view mod, ModVerdict const& verdict, std::string_view build);
// The hint to move the instance to the mod's build, for mods made for a newer build.
std::optional<std::string> update_hint(ModVerdict const& verdict);
std::string built_without_text(std::string_view mod, std::optional<std::string> const& hint);

// The short reason of a verdict that does not fit, as it follows "{mod} does not: " in a
// move to another build ("it uses the game's internals", the changes it uses); empty
// for the two that fit.
std::string verdict_reason(ModVerdict const& verdict);

struct VerdictTexts {
    std::string headline;
    std::string detail;
    std::string without;
    std::string stopped;
};
VerdictTexts verdict_texts(std::string_view mod, ModVerdict const& verdict, std::string_view build);

// The left-out reason of a verdict that does not fit: `Newer` for a mod made for a
// newer build, `Unfit` otherwise.
LeftOutReason verdict_left_out_reason(ModVerdict const& verdict);

// A mod being built and the mods it needs (dependencies that are optional left out).
struct BuiltModNeeds {
    std::string id;
    std::string version;
    std::vector<std::string> needs;
};
// The left-out records plus one `Needs` record for every mod that needs a left-out
// mod, repeated until nothing changes, each mod at most once.
std::vector<LeftOut> match_mod_lists(std::span<LeftOut const> left_out, std::span<BuiltModNeeds const> mods);

// The mod at the end of a chain of mods that need a left-out one: following `needs`
// records from `needed`, the one left out for being made for a newer build; none for
// any other end or a loop.
std::optional<std::string> needs_chain_root(std::string_view needed, std::span<LeftOut const> unfit);

// The line for a mod a move to another game build switches off: a needed mod that
// doesn't fit (naming the mod made for a newer build at the chain's end, if any), a mod
// that doesn't fit or was made for a newer build; the left-out sentence otherwise.
std::string mod_does_not_fit_text(LeftOut const& record, std::span<LeftOut const> unfit);

// "{count} of your worlds use {mod}: …" with each world between typographic quotes.
std::string world_warning_text(std::string_view mod, std::span<std::string const> worlds);
std::string does_not_fit_text(std::string_view mod, std::string_view build, std::span<std::string const> worlds);
// `does_not_fit_text`, then on its own line the hint to update the instance to the
// build the mod was made for.
std::string does_not_fit_with_update_text(std::string_view mod, std::string_view build,
                                          std::span<std::string const> worlds, std::string_view made_for);
std::string failed_with_worlds_text(std::string_view mod, std::string_view build,
                                    std::span<std::string const> worlds);
std::string failed_build_switched_off_text(std::string_view mod);
// "{mod} couldn't be built. The problem is in the mod, not in your game. …".
std::string failed_build_text(std::string_view mod);
// A mod that looked compatible but didn't build: "… didn't build the last time. …" once
// the build that failed is over, "… It stays on until you choose under Native mod
// build; …" while its failure stands, and the short "{mod} didn't build".
std::string failed_last_time_text(std::string_view mod);
std::string failed_build_stays_on_text(std::string_view mod);
std::string did_not_build_label(std::string_view mod);
// "The build waiting for {version} to be prepared stopped: …".
std::string build_wait_stopped_text(std::string_view version);
// "{count} of your worlds use a mod this update switches off: …", worlds quoted.
std::string update_world_warning_text(std::span<std::string const> worlds);
// "Move to {build}? …": how many of the instance's `count` native mods fit, then one
// line for each that doesn't.
std::string move_to_build_question(std::string_view build, std::size_t count, std::span<std::string const> unfit_lines);
// "Update"; "Back up this world and update" / "Back up these worlds and update".
std::string update_label();
std::string back_up_and_update_label(std::size_t worlds);
// "Stay on {build}".
std::string stay_on_build_label(std::string_view build);
// "Don't build; keep the game as it is".
std::string keep_game_label();
// "Back up this world and build without …" / "Back up these worlds …": what it leaves
// out is what doesn't fit, what didn't build (all `left_out` failed), or those mods.
std::string back_up_and_build_label(std::size_t worlds, std::size_t left_out, std::size_t failed);

}  // namespace varneth::native_mods
