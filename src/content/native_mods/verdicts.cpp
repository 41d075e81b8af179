/*
 * Decides whether a native mod can run on a target game build and turns that decision into
 * sentences for the user. `judge_native_mod` yields one `ModVerdict` alternative, and the wording
 * functions visit it, so their text follows from the alternative held and the `BuildRelation`
 * stored in it, not from a second comparison. `verdict_texts` gathers the main sentences and feeds
 * the result of `update_hint` into two of them. A second group works on `LeftOut` records:
 * `match_mod_lists` spreads a left-out mod to the mods that need it, and `mod_does_not_fit_text`
 * follows such a chain back through `needs_chain_root`. No mutable state is kept between calls.
 */
#include "content/native_mods/verdicts.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <fstream>
#include <set>

#include "content/native_mods/build_labels.hpp"
#include "services/i18n/i18n.hpp"

namespace varneth::native_mods {

namespace {

namespace fs = std::filesystem;

// Merges the call operators of several lambdas into one overload set for `std::visit`. Where a
// lambda for a named type and an `auto const&` lambda both match, the non-template one wins, so
// special cases can sit beside a catch-all.
template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};

// "nightly-YYYY-MM-DD", the date part of an id, or nothing.
std::optional<std::string_view> nightly_date(std::string_view id) {
    constexpr std::string_view k_nightly = "nightly-";
    // The length test must come before the slicing below: it guarantees ten characters after the
    // prefix, so indexes 4 and 7 exist. A longer id is accepted and its tail ignored.
    if (!id.starts_with(k_nightly) || id.size() < k_nightly.size() + 10) {
        return std::nullopt;
    }
    auto date = id.substr(k_nightly.size(), 10);
    // This tests the shape, not the calendar: dashes at 4 and 7, and nothing but digits and dashes
    // elsewhere. A fixed width with the year first is what lets `build_relation` compare dates as
    // text.
    if (date[4] != '-' || date[7] != '-' || date.find_first_not_of("0123456789-") != std::string_view::npos) {
        return std::nullopt;
    }
    // The view points into the caller's `id`, so it is valid only as long as that text is.
    return date;
}

// Returns a reference into `verdict`, so the verdict must outlive it. `MadeForThisGame` has no
// `made_for`, and the static empty string gives that case something lasting to refer to. The
// explicit return types matter: without them the lambdas would return copies, and the reference
// would dangle.
std::string const& made_for_of(ModVerdict const& verdict) {
    static std::string const none;
    return std::visit(Overloaded{[](MadeForThisGame const&) -> std::string const& { return none; },
                                 [](auto const& other) -> std::string const& { return other.made_for; }},
                      verdict);
}

// The two fitting verdicts store no relation and report `SameOrUnknown`, so callers can ask this
// of any verdict without checking the alternative first. A new alternative needs a `relation`
// field or a lambda of its own here.
BuildRelation relation_of(ModVerdict const& verdict) {
    return std::visit(Overloaded{[](MadeForThisGame const&) { return BuildRelation::SameOrUnknown; },
                                 [](FitsToo const&) { return BuildRelation::SameOrUnknown; },
                                 [](auto const& other) { return other.relation; }},
                      verdict);
}

// uses.json read to one byte past the table's limit, so a larger file is refused by the
// reader without being read whole.
std::optional<std::string> read_uses_bytes(fs::path const& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return std::nullopt;
    }
    std::string bytes(surface::k_uses_table_max_bytes + 1, '\0');
    file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Reading a file shorter than the buffer sets the end and fail bits, which is the normal case
    // here, so only the bad bit counts as a read error.
    if (file.bad()) {
        return std::nullopt;
    }
    // Cuts the zero padding back to what was really read. An empty file therefore gives an empty
    // string, not `nullopt`, and is left to the table reader to judge.
    bytes.resize(static_cast<std::size_t>(file.gcount()));
    return bytes;
}

// Quotes each name before joining, so a world name that itself contains a comma or "and" still
// reads as one item.
std::string quoted_worlds(std::span<std::string const> worlds) {
    std::vector<std::string> quoted;
    for (auto const& world : worlds) {
        quoted.push_back("\u201C" + world + "\u201D");
    }
    return join_names(quoted);
}

}  // namespace

// `verdict_headline` and `update_hint` both branch on this, so a new alternative that lets a mod
// stay in the build has to be added here as well.
bool verdict_fits(ModVerdict const& verdict) {
    return std::holds_alternative<MadeForThisGame>(verdict) || std::holds_alternative<FitsToo>(verdict);
}

BuildRelation build_relation(std::string_view made_for, std::string_view target) {
    auto mod = nightly_date(made_for);
    auto game = nightly_date(target);
    // One undated id is enough to make the order unknown, so a nightly is never ranked against any
    // other kind of version.
    if (!mod || !game) {
        return BuildRelation::SameOrUnknown;
    }
    // The dates are ISO days, so their text order is their time order.
    if (*mod < *game) {
        return BuildRelation::GameNewer;
    }
    // A mod for "nightly-2025-03-12" against a game of "nightly-2025-03-10" gives `ModNewer`. Two
    // ids of the same day give `SameOrUnknown` even if their tails differ.
    return *mod == *game ? BuildRelation::SameOrUnknown : BuildRelation::ModNewer;
}

Result<ModVerdict> judge_native_mod(JudgedMod const& mod, std::string_view target, UsesComparer const& comparer) {
    // Exact equality of the ids is tested before anything else, so a mod that declares use of the
    // game's internals still fits the very build it was made for, and no file is read.
    if (mod.made_for == target) {
        return MadeForThisGame{};
    }
    auto relation = build_relation(mod.made_for, target);
    // A declaration ties the mod to its own build whatever uses.json says, so this returns before
    // the file is opened.
    if (mod.declaration) {
        return OnlyMadeFor{mod.made_for, *mod.declaration, relation};
    }
    auto bytes = read_uses_bytes(mod.folder / "uses.json");
    if (!bytes) {
        return UsesUnknown{mod.made_for, relation};
    }
    auto read = surface::read_uses_table(*bytes);
    auto const* table = std::get_if<surface::UsesTable>(&read);
    // `table` is null when the reader returned something other than a table. A table that names a
    // different build than the package does can't speak for this package, so it counts the same as
    // having none. The pointer refers into `read`, which has to stay in scope until `check_uses`
    // is done.
    if (table == nullptr || table->made_for != mod.made_for) {
        return UsesUnknown{mod.made_for, relation};
    }
    // The comparer runs only once the table is known to belong to this mod. Its failure is passed
    // to the caller through `TRY` and does not become a verdict. On success it must give a
    // non-null surface, because the next line dereferences it.
    auto game = TRY(comparer(*table));
    auto changes = surface::check_uses(table->entries, *game);
    // No list and an empty list are treated alike: nothing the mod uses was found to differ, so it
    // fits although it was made for another build.
    if (!changes || changes->empty()) {
        return FitsToo{mod.made_for};
    }
    return UsesChanged{mod.made_for, std::move(*changes), relation};
}

std::string api_item_label(std::string_view item) {
    auto id = surface::parse_contract_id(item);
    if (!id) {
        // An id that can't be parsed is shown raw, so the user still sees which item is meant.
        return std::string(item);
    }
    using Kind = surface::ContractIdKind;
    std::string_view text;
    // Each kind has a whole phrase as its translation key, because a noun pasted in front of a
    // name would not suit languages with other word order or gender. There is no `default`, so
    // compilers can warn about a missing kind; without a case, `text` would stay empty.
    switch (id->kind) {
        case Kind::Hook: text = "the hook {name}"; break;
        case Kind::Argument: text = "the argument {name}"; break;
        case Kind::Trait: text = "the trait {name}"; break;
        case Kind::Method: text = "the method {name}"; break;
        case Kind::AssociatedItem: text = "the associated item {name}"; break;
        case Kind::Function: text = "the function {name}"; break;
        case Kind::Macro: text = "the macro {name}"; break;
        case Kind::PartKind: text = "the Part kind {name}"; break;
        case Kind::Capability: text = "the capability {name}"; break;
        case Kind::Type: text = "the type {name}"; break;
        case Kind::Variant: text = "the variant {name}"; break;
        case Kind::Field: text = "the field {name}"; break;
    }
    return i18n::tr_with(text, {{"name", id->name}});
}

std::string describe_api_change(ApiChange const& change) {
    auto item = api_item_label(change.item);
    return std::visit(
        Overloaded{
            [&](surface::Removed const&) { return i18n::tr_with("{item} (removed)", {{"item", item}}); },
            [&](surface::Changed const&) { return i18n::tr_with("{item} (changed)", {{"item", item}}); },
            [&](surface::NoLongerImplements const& kind) {
                return i18n::tr_with("{item} no longer implements {trait}", {{"item", item}, {"trait", kind.trait}});
            },
            [&](surface::FieldsChanged const& kind) {
                auto at = kind.at.value_or("");
                // With no gained fields to name, the sentence can only say that the fields
                // changed. With gained fields "a" and "b" it reads "{item} gained a and b, and
                // {at} builds it field by field".
                if (kind.gained.empty()) {
                    return i18n::tr_with("the fields of {item} changed, and {at} builds it field by field",
                                         {{"item", item}, {"at", at}});
                }
                return i18n::tr_with("{item} gained {fields}, and {at} builds it field by field",
                                     {{"item", item}, {"fields", join_names(kind.gained)}, {"at", at}});
            },
            [&](surface::VersionChanged const& kind) {
                return i18n::tr_with("{item} is now version {now}; this mod names version {named}",
                                     {{"item", item},
                                      {"now", std::to_string(kind.now)},
                                      {"named", std::to_string(kind.named)}});
            },
            [&](surface::NoLiteral const& kind) {
                return i18n::tr_with("{item} can no longer be built with a literal, and {at} builds it",
                                     {{"item", item}, {"at", kind.at.value_or("")}});
            },
            [&](surface::PathGone const& kind) {
                return i18n::tr_with("mod_api::{path} is no longer exported under that path", {{"path", kind.path}});
            },
            [&](surface::NoLongerIncluded const& kind) {
                // The roles are turned round here: `change.item` is the member the mod calls,
                // while the sentence is about `from` and `owner`. That is why all three go through
                // `contract_item_name` and the prepared `item` label is not used.
                return i18n::tr_with("{from} no longer includes {owner}, which this mod calls {member} on",
                                     {{"from", surface::contract_item_name(kind.from)},
                                      {"owner", surface::contract_item_name(kind.owner)},
                                      {"member", surface::contract_item_name(change.item)}});
            },
        },
        change.kind);
}

std::string summarize_api_changes(std::span<ApiChange const> changes) {
    std::vector<std::string> shown;
    // Five is the limit in this loop, in the test below and in the subtraction at the end, and the
    // three must change together. Seven changes give five descriptions and "and 2 more"; exactly
    // five give no tail.
    for (std::size_t index = 0; index < changes.size() && index < 5; ++index) {
        shown.push_back(describe_api_change(changes[index]));
    }
    auto items = fmt::format("{}", fmt::join(shown, "; "));
    if (changes.size() <= 5) {
        return items;
    }
    return i18n::tr_with("{items}; and {count} more (all of them are in the build log)",
                         {{"items", items}, {"count", std::to_string(changes.size() - 5)}});
}

std::string join_names(std::span<std::string const> names) {
    if (names.empty()) {
        return {};
    }
    if (names.size() == 1) {
        return names.front();
    }
    // Only the last name is set apart, so "a", "b", "c" become "a, b and c". The early return for
    // an empty list is needed: `size() - 1` would wrap round on it.
    auto first = fmt::format("{}", fmt::join(names.first(names.size() - 1), ", "));
    return i18n::tr_with("{first} and {last}", {{"first", first}, {"last", names.back()}});
}

std::string verdict_headline(std::string_view mod, ModVerdict const& verdict) {
    if (verdict_fits(verdict)) {
        return i18n::tr_with("{mod} fits this game.", {{"mod", mod}});
    }
    // Only `UsesChanged` has proof of a conflict, so it alone says the mod doesn't fit.
    // `OnlyMadeFor` and `UsesUnknown` fall through to the wording that ties the mod to another
    // version.
    if (std::holds_alternative<UsesChanged>(verdict)) {
        return i18n::tr_with("{mod} doesn't fit this game.", {{"mod", mod}});
    }
    return i18n::tr_with("{mod} works on another version only.", {{"mod", mod}});
}

std::string verdict_detail(std::string_view mod, ModVerdict const& verdict, std::string_view build) {
    // Worked out before the visit because four of the five cases need it. For `MadeForThisGame` it
    // is the label of an empty id, which that case never uses. `made_for` is a raw id and gets its
    // label here, while `build` arrives as a finished label.
    auto made_for = other_build_label(made_for_of(verdict));
    bool newer = relation_of(verdict) == BuildRelation::ModNewer;
    return std::visit(
        Overloaded{
            [&](MadeForThisGame const&) { return std::string(i18n::tr("Made for this game.")); },
            [&](FitsToo const&) {
                return i18n::tr_with("Made for {made_for}. Fits this game too.", {{"made_for", made_for}});
            },
            [&](OnlyMadeFor const& only) {
                // Any declaration other than the exact text "internals" gets the wording about
                // changing the game's own code. `verdict_reason` makes the same comparison, so the
                // two must stay in step.
                if (only.declaration == "internals") {
                    return i18n::tr_with("Made for {made_for} only: it uses the game's internals, so it works on "
                                         "exactly that build.",
                                         {{"made_for", made_for}});
                }
                return i18n::tr_with("Made for {made_for} only: it changes the game's own code, so it works on "
                                     "exactly that build.",
                                     {{"made_for", made_for}});
            },
            [&](UsesUnknown const&) {
                // The advice to rebuild with current tools is given only when the mod is not known
                // to be newer than the game; an unknown order counts as not newer.
                if (newer) {
                    return i18n::tr_with("{mod}'s package doesn't say what it uses, so it works on {made_for} only.",
                                         {{"mod", mod}, {"made_for", made_for}});
                }
                return i18n::tr_with("{mod}'s package was made by an older tool and doesn't say what it uses, so it "
                                     "works on {made_for} only. Its author can rebuild it with the current mod tools.",
                                     {{"mod", mod}, {"made_for", made_for}});
            },
            [&](UsesChanged const& changed) {
                auto items = summarize_api_changes(changed.changes);
                // This is the full number of changes, while `items` lists five at most. With seven
                // changes the sentence says 7, and the list ends with "and 2 more".
                auto count = std::to_string(changed.changes.size());
                bool one = changed.changes.size() == 1;
                // "Since then the game changed" would be untrue for a mod made for a later build
                // than the one running, so that direction has its own pair of sentences. Singular
                // and plural are separate whole sentences so that each can be translated as one.
                if (newer) {
                    return one ? i18n::tr_with("It was made for {made_for}, which is newer than {build}, the version "
                                               "this instance runs. One thing {mod} uses is different there: {items}.",
                                               {{"made_for", made_for}, {"build", build}, {"mod", mod}, {"items", items}})
                               : i18n::tr_with("It was made for {made_for}, which is newer than {build}, the version "
                                               "this instance runs. {count} things {mod} uses are different there: "
                                               "{items}.",
                                               {{"made_for", made_for},
                                                {"build", build},
                                                {"count", count},
                                                {"mod", mod},
                                                {"items", items}});
                }
                return one ? i18n::tr_with("It was made for {made_for} and this instance runs {build}. Since then the "
                                           "game changed one thing that {mod} uses: {items}.",
                                           {{"made_for", made_for}, {"build", build}, {"mod", mod}, {"items", items}})
                           : i18n::tr_with("It was made for {made_for} and this instance runs {build}. Since then the "
                                           "game changed {count} things that {mod} uses: {items}.",
                                           {{"made_for", made_for},
                                            {"build", build},
                                            {"count", count},
                                            {"mod", mod},
                                            {"items", items}});
            },
        },
        verdict);
}

std::optional<std::string> update_hint(ModVerdict const& verdict) {
    // Moving the instance forward helps only if the mod's build is known to be the later one. For
    // `GameNewer` and `SameOrUnknown` there is no hint, and `built_without_text` then points to
    // the mod's author.
    if (verdict_fits(verdict) || relation_of(verdict) != BuildRelation::ModNewer) {
        return std::nullopt;
    }
    return i18n::tr_with("Update this instance to {made_for} to use it: instance settings, Installation, Game version.",
                         {{"made_for", other_build_label(made_for_of(verdict))}});
}

std::string built_without_text(std::string_view mod, std::optional<std::string> const& hint) {
    if (hint) {
        return i18n::tr_with("The game will be built without {mod}, which stays installed.", {{"mod", mod}}) + " " +
               *hint;
    }
    return i18n::tr_with(
        "The game will be built without {mod}, which stays installed. Ask its author for an update made for this game.",
        {{"mod", mod}});
}

std::string verdict_reason(ModVerdict const& verdict) {
    return std::visit(Overloaded{[](MadeForThisGame const&) { return std::string(); },
                                 [](FitsToo const&) { return std::string(); },
                                 [](OnlyMadeFor const& only) {
                                     // These are fragments without a closing full stop, because
                                     // the sentence they are put into supplies its own.
                                     return std::string(only.declaration == "internals"
                                                            ? i18n::tr("it uses the game's internals")
                                                            : i18n::tr("it changes the game's own code"));
                                 },
                                 [](UsesUnknown const&) { return std::string(i18n::tr("its package doesn't say what it uses")); },
                                 [](UsesChanged const& changed) { return summarize_api_changes(changed.changes); }},
                      verdict);
}

VerdictTexts verdict_texts(std::string_view mod, ModVerdict const& verdict, std::string_view build) {
    // Computed once and used twice, so the `without` and `stopped` texts can't disagree on whether
    // updating the instance would help.
    auto hint = update_hint(verdict);
    auto stopped =
        i18n::tr_with("The build is stopped until you choose under Native mod build; {mod} stays on until then.",
                      {{"mod", mod}});
    if (hint) {
        stopped += " " + *hint;
    }
    // The values are matched to the fields of `VerdictTexts` by position. All four are strings, so
    // swapping two would still compile and show the wrong text.
    return {verdict_headline(mod, verdict), verdict_detail(mod, verdict, build), built_without_text(mod, hint),
            std::move(stopped)};
}

// Meant for verdicts that do not fit: a fitting one has the relation `SameOrUnknown` and would
// come out as `Unfit`, so test `verdict_fits` first.
LeftOutReason verdict_left_out_reason(ModVerdict const& verdict) {
    return relation_of(verdict) == BuildRelation::ModNewer ? LeftOutReason::Newer : LeftOutReason::Unfit;
}

std::vector<LeftOut> match_mod_lists(std::span<LeftOut const> left_out, std::span<BuiltModNeeds const> mods) {
    std::vector<LeftOut> result(left_out.begin(), left_out.end());
    std::set<std::string, std::less<>> names;
    for (auto const& entry : left_out) {
        names.insert(entry.id);
    }
    bool added = true;
    // Starts again after each added record, because a mod earlier in the list may need the one
    // just added. With A left out and the list "C needs B", "B needs A", the first pass adds B,
    // the second adds C and the third finds nothing. Each round but the last puts a new id into
    // `names`, so the loop ends even when mods need each other.
    while (added) {
        added = false;
        for (auto const& mod : mods) {
            if (names.contains(mod.id)) {
                continue;
            }
            auto needed = std::ranges::find_if(mod.needs, [&](std::string const& need) { return names.contains(need); });
            if (needed != mod.needs.end()) {
                // Names only the first left-out mod in the order of `needs`, even if several are
                // left out. That mod already has a record, either passed in or added earlier,
                // which gives `needs_chain_root` a link to follow.
                result.push_back({mod.id, mod.version, LeftOutReason::Needs, *needed});
                names.insert(mod.id);
                added = true;
                break;
            }
        }
    }
    return result;
}

std::optional<std::string> needs_chain_root(std::string_view needed, std::span<LeftOut const> unfit) {
    std::set<std::string, std::less<>> visited;
    std::string name(needed);
    // `insert` reports false for a name already seen, which ends the walk when mods need each
    // other in a circle.
    while (visited.insert(name).second) {
        auto record = std::ranges::find_if(unfit, [&](LeftOut const& entry) { return entry.id == name; });
        if (record == unfit.end()) return std::nullopt;
        // If B needs A, and A was left out for being made for a newer build, starting at B returns
        // A. Starting at A returns A at once, so the result can be `needed` itself.
        if (record->reason == LeftOutReason::Newer) return record->id;
        if (record->reason != LeftOutReason::Needs || !record->with) return std::nullopt;
        name = *record->with;
    }
    return std::nullopt;
}

std::string mod_does_not_fit_text(LeftOut const& record, std::span<LeftOut const> unfit) {
    // Strips every trailing full stop, because the templates put their own right after `{why}` and
    // the sentence would otherwise end in two.
    auto trimmed = [](std::string text) {
        while (!text.empty() && text.back() == '.') text.pop_back();
        return text;
    };
    auto until_it_fits = [&](std::string const& why) {
        return i18n::tr_with("{mod} does not: {why}. It will be switched off until its author makes a version that fits.",
                             {{"mod", record.id}, {"why", trimmed(why)}});
    };
    // What `with` holds depends on the reason: for `Needs` it is the id of the needed mod, while
    // for `Unfit` and `Newer` it is text placed after "does not:".
    auto detail = record.with.value_or("");
    switch (record.reason) {
        case LeftOutReason::Needs: {
            auto why = i18n::tr_with("it needs {library}, which doesn't fit", {{"library", detail}});
            // A needed mod made for a newer build won't be helped by waiting for a new version of
            // this one, so the text names the root of the chain. It may differ from the mod named
            // in `why`, which is the direct need.
            if (auto root = needs_chain_root(detail, unfit)) {
                return i18n::tr_with("{mod} does not: {why}. It will be switched off. {library} was made for a newer "
                                     "game build than this update offers.",
                                     {{"mod", record.id}, {"why", why}, {"library", *root}});
            }
            return until_it_fits(why);
        }
        case LeftOutReason::Unfit: return until_it_fits(detail);
        case LeftOutReason::Newer:
            return i18n::tr_with("{mod} does not: {why}. It will be switched off. To use it, update this instance to "
                                 "the version it was made for.",
                                 {{"mod", record.id}, {"why", trimmed(detail)}});
        default: return left_out_text(record);
    }
}

std::string world_warning_text(std::string_view mod, std::span<std::string const> worlds) {
    auto listed = quoted_worlds(worlds);
    // The wording follows the number of worlds. Zero would take the plural with an empty list, so
    // call this only when at least one world uses the mod.
    if (worlds.size() == 1) {
        return i18n::tr_with("One of your worlds uses {mod}: {worlds}. Opening it without {mod} removes its blocks and "
                             "what they hold, for good.",
                             {{"mod", mod}, {"worlds", listed}});
    }
    return i18n::tr_with("{count} of your worlds use {mod}: {worlds}. Opening them without {mod} removes its blocks "
                         "and what they hold, for good.",
                         {{"count", std::to_string(worlds.size())}, {"mod", mod}, {"worlds", listed}});
}

// The world warning is always added on its own line, so this too expects at least one world.
std::string does_not_fit_text(std::string_view mod, std::string_view build, std::span<std::string const> worlds) {
    return i18n::tr_with("{mod} doesn't fit {build}.", {{"mod", mod}, {"build", build}}) + "\n" +
           world_warning_text(mod, worlds);
}

std::string does_not_fit_with_update_text(std::string_view mod, std::string_view build,
                                          std::span<std::string const> worlds, std::string_view made_for) {
    return does_not_fit_text(mod, build, worlds) + "\n" +
           i18n::tr_with("Update this instance to {made_for} to use it: instance settings, Installation, Game version.",
                         {{"made_for", other_build_label(made_for)}});
}

std::string failed_with_worlds_text(std::string_view mod, std::string_view build,
                                    std::span<std::string const> worlds) {
    return i18n::tr_with("{mod} looked compatible with {build} but didn't build.", {{"mod", mod}, {"build", build}}) +
           "\n" + world_warning_text(mod, worlds);
}

// States as fact that the mod is switched off and the details are logged, but does neither; use it
// only when both hold. `failed_build_stays_on_text` is the counterpart for a mod that is still on.
std::string failed_build_switched_off_text(std::string_view mod) {
    return i18n::tr_with("{mod} looked compatible with this game but didn't build. This is for {mod}'s author to fix; "
                         "the mod is switched off here. Details were saved to the build log.",
                         {{"mod", mod}});
}

std::string failed_build_text(std::string_view mod) {
    return i18n::tr_with("{mod} couldn't be built. The problem is in the mod, not in your game. Switch it off to play, "
                         "or send the log to its author.",
                         {{"mod", mod}});
}

std::string failed_last_time_text(std::string_view mod) {
    return i18n::tr_with("{mod} looked compatible with this game but didn't build the last time. This is for {mod}'s "
                         "author to fix.",
                         {{"mod", mod}});
}

std::string failed_build_stays_on_text(std::string_view mod) {
    return i18n::tr_with("{mod} looked compatible with this game but didn't build. It stays on until you choose under "
                         "Native mod build; this is for {mod}'s author to fix.",
                         {{"mod", mod}});
}

std::string did_not_build_label(std::string_view mod) { return i18n::tr_with("{mod} didn't build", {{"mod", mod}}); }

std::string build_wait_stopped_text(std::string_view version) {
    return i18n::tr_with("The build waiting for {version} to be prepared stopped: its instance or the permission for "
                         "native mods changed meanwhile.",
                         {{"version", version}});
}

// Names no mod, since one update may switch off several. Singular and plural follow the number of
// worlds, and zero worlds would take the plural.
std::string update_world_warning_text(std::span<std::string const> worlds) {
    auto listed = quoted_worlds(worlds);
    if (worlds.size() == 1) {
        return i18n::tr_with("One of your worlds uses a mod this update switches off: {worlds}. Opening it without that "
                             "mod removes its blocks and what they hold, for good.",
                             {{"worlds", listed}});
    }
    return i18n::tr_with("{count} of your worlds use a mod this update switches off: {worlds}. Opening them without it "
                         "removes its blocks and what they hold, for good.",
                         {{"count", std::to_string(worlds.size())}, {"worlds", listed}});
}

std::string move_to_build_question(std::string_view build, std::size_t count, std::span<std::string const> unfit_lines) {
    // No lines means every mod fits. A `count` of zero would read "All 0 of your native mods", so
    // ask only when there is at least one.
    if (unfit_lines.empty()) {
        if (count == 1) {
            return i18n::tr_with("Move to {build}? Your native mod fits it.", {{"build", build}});
        }
        return i18n::tr_with("Move to {build}? All {count} of your native mods fit it.",
                             {{"build", build}, {"count", std::to_string(count)}});
    }
    // `count` includes the mods that don't fit: 5 mods with 2 lines give "3 of your 5". The
    // comparison keeps the unsigned subtraction from wrapping to a huge number if there are more
    // lines than mods.
    auto fit = count > unfit_lines.size() ? count - unfit_lines.size() : 0;
    auto text = i18n::tr_with("Move to {build}? {fit} of your {count} native mods fit it.",
                              {{"build", build}, {"fit", std::to_string(fit)}, {"count", std::to_string(count)}});
    for (auto const& line : unfit_lines) {
        text += "\n" + line;
    }
    return text;
}

std::string update_label() { return std::string(i18n::tr("Update")); }

std::string back_up_and_update_label(std::size_t worlds) {
    return std::string(worlds == 1 ? i18n::tr("Back up this world and update") : i18n::tr("Back up these worlds and update"));
}

std::string stay_on_build_label(std::string_view build) {
    // Here `build` is a raw id that is turned into a label, unlike in `move_to_build_question`,
    // which inserts its `build` as given.
    return i18n::tr_with("Stay on {build}", {{"build", version_label(build)}});
}

std::string keep_game_label() { return std::string(i18n::tr("Don't build; keep the game as it is")); }

std::string back_up_and_build_label(std::size_t worlds, std::size_t left_out, std::size_t failed) {
    bool one = worlds == 1;
    // Tested first so that zero failures with zero mods left out still gets the "doesn't fit"
    // wording and not the one below, whose test would also hold.
    if (failed == 0) {
        return std::string(one ? i18n::tr("Back up this world and build without what doesn't fit")
                               : i18n::tr("Back up these worlds and build without what doesn't fit"));
    }
    // With 3 mods left out, 3 failures mean all of them didn't build. One failure is a mix of both
    // causes, so it falls through to the neutral "those mods".
    if (failed >= left_out) {
        return std::string(one ? i18n::tr("Back up this world and build without what didn't build")
                               : i18n::tr("Back up these worlds and build without what didn't build"));
    }
    return std::string(one ? i18n::tr("Back up this world and build without those mods")
                           : i18n::tr("Back up these worlds and build without those mods"));
}

}  // namespace varneth::native_mods
