// Verdicts of a mod against a game build, read from small uses tables, and the
// sentences they give: changes summarised five at a time, worlds quoted and joined,
// left-out mods spread to the mods that need them.
#include "content/native_mods/verdicts.hpp"

#include <gtest/gtest.h>

#include "support/temp_root.hpp"

namespace varneth::native_mods {
namespace {

namespace fs = std::filesystem;

// Two build names of the same shape. Neither holds a date, so build_relation can't order them,
// which the last expectation of Texts relies on.
std::string const s_game(40, 'b');
std::string const s_other(40, 'a');

// The game has one hook with hash h1. A table naming that hook with h1 finds nothing changed,
// while h0 counts as a change.
std::shared_ptr<surface::Surface const> game_surface() {
    auto game = std::make_shared<surface::Surface>();
    surface::Hook tick;
    tick.id = "hook:tick";
    tick.hash = "h1";
    game->hooks.push_back(tick);
    return game;
}

// The parts are joined without escaping, so both arguments must be free of quotes and backslashes.
std::string uses(std::string const& made_for, std::string const& hash) {
    return R"({"schema": 1, "made_for": ")" + made_for + R"(", "entries": [{"id": "hook:tick", "hash": ")" + hash +
           R"("}]})";
}

std::string verdict_kind(Result<ModVerdict> const& verdict) {
    if (!verdict) {
        return "failed: " + verdict.error();
    }
    // Indexed by the variant's position, so the names must follow the order of ModVerdict's
    // alternatives. A new alternative needs a name here too, or the index would run past the end.
    static char const* const names[] = {"made for this game", "fits too", "only made for", "uses unknown",
                                        "uses changed"};
    return names[verdict->index()];
}

TEST(Verdicts, JudgedFromWhatTheModUses) {
    testing::TempRoot root;
    // Counts how often the comparer is reached, which tells a verdict given early from one that
    // needed the game's surface.
    int asked = 0;
    UsesComparer comparer = [&](surface::UsesTable const&) -> Result<std::shared_ptr<surface::Surface const>> {
        ++asked;
        return game_surface();
    };
    struct Case {
        std::string what;
        std::string made_for;
        std::optional<std::string> declaration;
        std::optional<std::string> uses_json;
        std::string expected;
    };
    // The same build wins over a mixin declaration, and a declaration wins over a uses table that
    // would fit. A row's position matters, since it names the row's folder and folder 5 is used
    // again below.
    std::vector<Case> const cases{
        {"made for this build, even with mixins", s_game, "[[native.mixin]]", std::nullopt, "made for this game"},
        {"another build, internals", s_other, "internals", uses(s_other, "h1"), "only made for"},
        {"no uses.json", s_other, std::nullopt, std::nullopt, "uses unknown"},
        {"uses.json of another build", s_other, std::nullopt, uses(s_game, "h1"), "uses unknown"},
        {"uses.json over 4 MiB", s_other, std::nullopt, std::string((4u << 20) + 10, ' '), "uses unknown"},
        {"nothing used changed", s_other, std::nullopt, uses(s_other, "h1"), "fits too"},
        {"a used hook changed", s_other, std::nullopt, uses(s_other, "h0"), "uses changed"},
    };
    for (std::size_t index = 0; index < cases.size(); ++index) {
        auto const& c = cases[index];
        SCOPED_TRACE(c.what);
        auto folder = root.path() / std::to_string(index);
        fs::create_directories(folder);
        // A row without a table leaves its folder empty, which is how the missing file is tested.
        // The oversized row writes 4 * 1048576 + 10 = 4194314 spaces.
        if (c.uses_json) {
            root.write(folder / "uses.json", *c.uses_json);
        }
        EXPECT_EQ(verdict_kind(judge_native_mod({c.made_for, c.declaration, folder}, s_game, comparer)), c.expected);
    }
    // Only rows 5 and 6 get as far as the comparer: they declare nothing, and their table is small
    // enough and made for the mod's own build.
    EXPECT_EQ(asked, 2);

    // A comparer that fails must end in an error, not in a verdict of unknown uses. Folder 5 still
    // holds a table that passes the earlier checks, so the call reaches the comparer.
    UsesComparer broken = [](surface::UsesTable const&) -> Result<std::shared_ptr<surface::Surface const>> {
        return fail("no surface");
    };
    EXPECT_EQ(verdict_kind(judge_native_mod({s_other, std::nullopt, root.path() / "5"}, s_game, broken)),
              "failed: no surface");
}

TEST(Verdicts, Texts) {
    // Seven is two more than the summary spells out, so the text shows h0 to h4 and then counts 7
    // - 5 = 2 more.
    std::vector<ApiChange> seven;
    for (int index = 0; index < 7; ++index) {
        seven.push_back({"hook:h" + std::to_string(index), surface::Removed{}});
    }
    std::vector<std::string> two{"A", "B"};
    std::vector<std::string> three{"A", "B", "C"};
    auto unknown = verdict_texts("m", UsesUnknown{s_other, BuildRelation::GameNewer}, "x");
    struct Case {
        std::string what;
        std::string text;
        std::string expected;
    };
    // A span of two stays under the limit of five and gets no tail. An id with an unfamiliar
    // prefix comes back whole, where hook: is turned into words.
    std::vector<Case> const cases{
        {"seven changes", summarize_api_changes(seven),
         "the hook h0 (removed); the hook h1 (removed); the hook h2 (removed); the hook h3 (removed); the hook h4 "
         "(removed); and 2 more (all of them are in the build log)"},
        {"two changes", summarize_api_changes(std::span(seven).first(2)),
         "the hook h0 (removed); the hook h1 (removed)"},
        {"version", describe_api_change({"hook:tick", surface::VersionChanged{4, 3}}),
         "the hook tick is now version 4; this mod names version 3"},
        {"fields", describe_api_change({"type:a::Block", surface::FieldsChanged{{"y", "z"}, "src/lib.rs:3"}}),
         "the type a::Block gained y and z, and src/lib.rs:3 builds it field by field"},
        {"path", describe_api_change({"type:a::Block", surface::PathGone{"Block"}}),
         "mod_api::Block is no longer exported under that path"},
        {"unknown id", api_item_label("behaviour:x"), "behaviour:x"},
        {"two worlds", world_warning_text("m", two),
         "2 of your worlds use m: \u201CA\u201D and \u201CB\u201D. Opening them without m removes its blocks and what "
         "they hold, for good."},
        {"three names", join_names(three), "A, B and C"},
        {"fits too", verdict_detail("m", FitsToo{s_other}, "your Varneth version"),
         "Made for another Varneth version. Fits this game too."},
        {"unknown, older: headline", unknown.headline, "m works on another version only."},
        {"unknown, older: detail", unknown.detail,
         "m's package was made by an older tool and doesn't say what it uses, so it works on another Varneth version "
         "only. Its author can rebuild it with the current mod tools."},
        {"unknown, older: without", unknown.without,
         "The game will be built without m, which stays installed. Ask its author for an update made for this game."},
        {"changed, newer, one change",
         verdict_detail("m", UsesChanged{s_other, {{"hook:tick", surface::Changed{}}}, BuildRelation::ModNewer},
                        "the Nov 1 update"),
         "It was made for another Varneth version, which is newer than the Nov 1 update, the version this "
         "instance runs. One thing m uses is different there: the hook tick (changed)."},
        {"reason, internals", verdict_reason(OnlyMadeFor{s_other, "internals"}), "it uses the game's internals"},
        {"reason, mixins", verdict_reason(OnlyMadeFor{s_other, "mixins"}), "it changes the game's own code"},
        {"reason, changes", verdict_reason(UsesChanged{s_other, {{"hook:tick", surface::Changed{}}}}),
         "the hook tick (changed)"},
        {"reason, fits", verdict_reason(FitsToo{s_other}), ""},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.text, c.expected);
    }
    // The mod's build comes first and the game's second: December against November is a newer mod,
    // October an older one. s_other has no date to compare.
    EXPECT_EQ(build_relation("nightly-2026-12-01", "nightly-2026-11-01"), BuildRelation::ModNewer);
    EXPECT_EQ(build_relation("nightly-2026-10-01", "nightly-2026-11-01"), BuildRelation::GameNewer);
    EXPECT_EQ(build_relation(s_other, "nightly-2026-11-01"), BuildRelation::SameOrUnknown);
}

TEST(Verdicts, LeftOutSpreadsToTheModsThatNeedIt) {
    std::vector<LeftOut> const left{{"a", "1", LeftOutReason::Unfit, "why"}};
    // c is listed before b, and b before a, so a single pass in this order would miss c: b has to
    // be left out before c's need of it counts. d needs nothing and stays in.
    std::vector<BuiltModNeeds> const mods{{"c", "1", {"b"}}, {"b", "1", {"a"}}, {"d", "1", {}}, {"a", "1", {}}};
    auto matched = match_mod_lists(left, mods);
    // The mod given as left out comes first with its own reason. The added ones name their direct
    // need and not the root, so c gives b although the trouble started at a.
    std::vector<LeftOut> const expected{left[0],
                                        {"b", "1", LeftOutReason::Needs, "a"},
                                        {"c", "1", LeftOutReason::Needs, "b"}};
    EXPECT_EQ(matched, expected);
    // A chain of needs ends at the mod made for a newer build; a loop ends nowhere.
    std::vector<LeftOut> const chain{{"c", "1", LeftOutReason::Needs, "b"},
                                     {"b", "1", LeftOutReason::Needs, "a"},
                                     {"a", "1", LeftOutReason::Newer, "newer"}};
    EXPECT_EQ(needs_chain_root("b", chain), "a");
    std::vector<LeftOut> const loop{{"x", "1", LeftOutReason::Needs, "y"}, {"y", "1", LeftOutReason::Needs, "x"}};
    EXPECT_EQ(needs_chain_root("x", loop), std::nullopt);
    // With no root to name, the sentence falls back on the direct need: x blames y, though y needs
    // x in turn.
    EXPECT_EQ(mod_does_not_fit_text(loop[0], loop),
              "x does not: it needs y, which doesn't fit. It will be switched off until its author makes a version that "
              "fits.");
}

TEST(Verdicts, BackUpLabelsSayWhatTheBuildLeavesOut) {
    struct Case {
        std::size_t worlds, left_out, failed;
        char const* label;
    };
    // The world count only chooses between "this world" and "these worlds". The rest depends on
    // failed against left_out: with 0 of 2 nothing failed to build, with 2 of 2 all did, and 1 of
    // 2 is a mixture, which gets the neutral "those mods".
    std::vector<Case> cases = {
        {1, 2, 0, "Back up this world and build without what doesn't fit"},
        {1, 2, 2, "Back up this world and build without what didn't build"},
        {1, 2, 1, "Back up this world and build without those mods"},
        {3, 1, 0, "Back up these worlds and build without what doesn't fit"},
        {3, 1, 1, "Back up these worlds and build without what didn't build"},
        {3, 3, 2, "Back up these worlds and build without those mods"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(back_up_and_build_label(c.worlds, c.left_out, c.failed), c.label);
    }
}

}  // namespace
}  // namespace varneth::native_mods
