/*
 * Checks the rules of the mods page by filling plain state objects by hand, passing them to free
 * functions and comparing the verdicts, labels, orders and counts that come back. Most cases are
 * tables: each row carries its input and expected answer, and SCOPED_TRACE or a streamed value
 * names the row that failed. Other tests change one state object step by step, so their checks
 * depend on the lines before them and cannot be reordered freely. The project helper makes the
 * search results that many of the tests feed in. Some answers also rest on what the process has
 * loaded, such as the registry index behind the Varneth source name.
 */
#include "window/mods/mods_state/mods_state.hpp"

#include "game/releases/code_host.hpp"

#include <gtest/gtest.h>

namespace varneth::mods_state {
namespace {

using mod_browser::sources::SearchSide;

// Builds a search result with just enough filled in to be judged. The defaults matter to the
// callers: a Modrinth mod gets game version 1.21.1 and the tag "fabric", everything else gets
// 26.3, and a Varneth project is tagged "varneth". Changing them shifts verdicts in tests that
// never mention versions.
SourceProject project(std::string id, ProjectKind kind, SourceNumber source) {
    SourceProject p;
    p.id = std::move(id);
    // Copied from p.id and not from the parameter, which the line before has moved from and which
    // may be empty by now.
    p.title = p.id;
    p.kind = kind;
    p.source = source;
    p.game_versions = {"26.3"};
    if (kind == ProjectKind::Mod && source == SourceNumber::Modrinth) {
        p.game_versions = {"1.21.1"};
        p.tags = {"fabric"};
    }
    if (source == SourceNumber::Varneth) p.tags = {"varneth"};
    return p;
}

// The match is exact and case-sensitive: "Shaders" and "shaderpacks" fall back to mods from
// Varneth, just like an empty or unset variable. The known words choose the source as well as the
// kind, so data packs and resource packs open on Modrinth while shaders and modpacks open on
// Varneth.
TEST(ModsStartView, TheVariableChoosesKindAndSource) {
    struct Case {
        std::optional<std::string> value;
        ProjectKind kind;
        SourceNumber source;
    };
    // The last row ends in a byte that is not valid UTF-8. It must take the same fallback as any
    // unknown word instead of matching "shaders" by its beginning.
    Case const cases[] = {
        {"datapacks", ProjectKind::DataPack, SourceNumber::Modrinth},
        {"resourcepacks", ProjectKind::ResourcePack, SourceNumber::Modrinth},
        {"shaders", ProjectKind::Shader, SourceNumber::Varneth},
        {"modpacks", ProjectKind::Modpack, SourceNumber::Varneth},
        {"Shaders", ProjectKind::Mod, SourceNumber::Varneth},
        {"shaderpacks", ProjectKind::Mod, SourceNumber::Varneth},
        {"mods", ProjectKind::Mod, SourceNumber::Varneth},
        {"", ProjectKind::Mod, SourceNumber::Varneth},
        {std::nullopt, ProjectKind::Mod, SourceNumber::Varneth},
        {std::string("shaders\xff"), ProjectKind::Mod, SourceNumber::Varneth},
    };
    for (auto const& c : cases) {
        // An unset variable is traced as "(unset)", which keeps it apart from the row with an
        // empty string.
        SCOPED_TRACE(c.value.value_or("(unset)"));
        auto state = mods_start_view(c.value);
        EXPECT_EQ(state.kind, c.kind);
        EXPECT_EQ(state.source, c.source);
        EXPECT_TRUE(state.results.empty());
        EXPECT_FALSE(state.target);
    }
}

// Two questions are asked of each row: the verdict with its text, and whether a jar still has to
// be looked at. A Java target is judged by kind and source alone in these rows; without one, a
// Modrinth mod hangs on its jar check.
TEST(ModsInstallCheck, TargetsVerdictsAndJarChecks) {
    ModsPageState java;
    java.target = ModsTarget{"1.21.1", "fabric"};
    ModsPageState varneth;
    ModsPageState checked;
    // Checks are stored under a source number and a project id, and 0 is the number under which
    // the Modrinth rows below find theirs. A failed check yields Partly with its error after "Not
    // checked: ", while a finished one passes its own verdict and text through unchanged.
    checked.jar_checks[{0, "failing"}] = JarCheck{JarCheck::State::Failed, {}, "no connection"};
    checked.jar_checks[{0, "done"}] = JarCheck{JarCheck::State::Done, {Support::Blocked, "Uses mixins."}, ""};
    auto old = project("old", ProjectKind::Mod, SourceNumber::Modrinth);
    old.game_versions = {"1.12.2"};
    struct Case {
        char const* name;
        ModsPageState const* state;
        SourceProject result;
        Support support;
        std::string text;
        bool needs_jar;
    };
    std::string const refused = "This pack cannot be installed in the selected instance.";
    Case const cases[] = {
        {"java target, own mod", &java, project("a", ProjectKind::Mod, SourceNumber::Varneth), Support::Blocked, refused, false},
        {"java target, modrinth pack", &java, project("b", ProjectKind::ResourcePack, SourceNumber::Modrinth), Support::Works, "", false},
        {"java target, shader", &java, project("c", ProjectKind::Shader, SourceNumber::Modrinth), Support::Blocked, refused, false},
        {"java target, modrinth data pack", &java, project("d", ProjectKind::DataPack, SourceNumber::Modrinth), Support::Blocked, refused, false},
        {"modrinth mod, no jar check", &varneth, project("e", ProjectKind::Mod, SourceNumber::Modrinth), Support::Partly, "Checking its jar…", true},
        {"modrinth mod, failed check", &checked, project("failing", ProjectKind::Mod, SourceNumber::Modrinth), Support::Partly, "Not checked: no connection", false},
        {"modrinth mod, done check", &checked, project("done", ProjectKind::Mod, SourceNumber::Modrinth), Support::Blocked, "Uses mixins.", false},
        {"own mod", &varneth, project("f", ProjectKind::Mod, SourceNumber::Varneth), Support::Works, "", false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto check = install_check(*c.state, c.result);
        EXPECT_EQ(check.support, c.support);
        EXPECT_EQ(check.text, c.text);
        // A failed check counts as answered, so needs_jar_check is false for it as well as for a
        // finished one. Only the row with no entry in jar_checks asks for a jar.
        EXPECT_EQ(needs_jar_check(*c.state, c.result), c.needs_jar);
    }
    // The same kind of project as the "own mod" row, which works. A note alone turns it into
    // Blocked, and the note becomes the text shown.
    auto noted = project("g", ProjectKind::Mod, SourceNumber::Varneth);
    noted.note = "Taken down.";
    EXPECT_EQ(install_check(varneth, noted).support, Support::Blocked);
    EXPECT_EQ(install_check(varneth, noted).text, "Taken down.");
    // Passes as soon as either half is false. It pins no verdict for a mod made for 1.12.2, only
    // that a result is not both blocked and still waiting for a jar check.
    EXPECT_FALSE(needs_jar_check(varneth, old) && install_check(varneth, old).support == Support::Blocked);
}

// The returned numbers are positions in state.results, not a renumbered list. With the Java target
// the Varneth pack at 0 cannot be installed, so the filtered list is {1, 2} and the full one {0,
// 1, 2}.
TEST(ModsInstallCheck, ListingAndTheShownResultFollowTheFilter) {
    ModsPageState state;
    state.kind = ProjectKind::ResourcePack;
    state.source = SourceNumber::Modrinth;
    state.target = ModsTarget{"1.21.1", std::nullopt};
    state.searched = true;
    state.results = {project("own", ProjectKind::ResourcePack, SourceNumber::Varneth),
                     project("one", ProjectKind::ResourcePack, SourceNumber::Modrinth),
                     project("two", ProjectKind::ResourcePack, SourceNumber::Modrinth)};
    EXPECT_EQ(installable_result_indices(state, false), (std::vector<std::size_t>{1, 2}));
    EXPECT_EQ(installable_result_indices(state, true), (std::vector<std::size_t>{0, 1, 2}));
    // listed_results takes its choice from state.show_everything, where installable_result_indices
    // is told by its second argument. Both must agree on which rows are hidden.
    EXPECT_EQ(listed_results(state), (std::vector<std::size_t>{1, 2}));
    state.show_everything = true;
    EXPECT_EQ(listed_results(state).size(), 3u);
    state.show_everything = false;

    state.selected_id = "two";
    EXPECT_EQ(selected_result(state)->id, "two");
    // A new filter hides the selected result: the first listed one takes its place.
    state.results = {project("one", ProjectKind::ResourcePack, SourceNumber::Modrinth),
                     project("three", ProjectKind::ResourcePack, SourceNumber::Modrinth)};
    // The call also remembers what it returned. After the clear below, "one" is in no result list
    // and selected_id was last set here to "two", so the next check can only pass thanks to this
    // one.
    EXPECT_EQ(selected_result(state)->id, "one");
    // An empty answer keeps the last shown result while it still fits the page.
    state.results.clear();
    EXPECT_EQ(selected_result(state)->id, "one");
    // The remembered result is a resource pack and no longer fits a page of mods, so it is dropped
    // and nothing is selected.
    state.kind = ProjectKind::Mod;
    EXPECT_FALSE(selected_result(state));
}

TEST(ModsWords, CountsStarsSortAndFilters) {
    struct Count {
        std::uint64_t n;
        char const* text;
    };
    for (auto const& c : {Count{7, "7"}, Count{999, "999"}, Count{1000, "1.0k"}, Count{12345, "12.3k"},
                          Count{999960, "1000.0k"}, Count{1500000, "1.5M"}, Count{1234567, "1.2M"}}) {
        // The unit is picked before rounding to one decimal. 999960 is below a million, so it is
        // divided by 1000 to 999.96 and then printed as "1000.0k" rather than "1.0M". Numbers
        // under 1000 stay whole.
        EXPECT_EQ(short_count(c.n), c.text) << c.n;
    }
    EXPECT_EQ(group_digits(1234567), "1,234,567");
    EXPECT_EQ(group_digits(999), "999");
    // A long digest is cut to its first 12 and last 8 characters, and the colon after the
    // algorithm becomes a space. A short one such as "abcd" is returned untouched, colon included.
    // Without a colon the algorithm part is empty, which leaves the leading space in the third
    // check.
    EXPECT_EQ(checksum_display("SHA-1:0123456789abcdef0123456789abcdef01234567"), "SHA-1 0123456789ab…01234567");
    EXPECT_EQ(checksum_display("SHA-256:abcd"), "SHA-256:abcd");
    EXPECT_EQ(checksum_display("0123456789abcdef0123456789"), " 0123456789ab…23456789");
    struct Stars {
        float average;
        int filled;
    };
    // Averages round to the nearest whole star with halves going up, then stay within 0 to 5: 4.5
    // fills 5 and 4.49 fills 4, while -2 and 9 land on the ends.
    for (auto const& c : {Stars{4.5f, 5}, Stars{4.49f, 4}, Stars{0.4f, 0}, Stars{-2, 0}, Stars{9, 5}}) {
        EXPECT_EQ(filled_stars(c.average), c.filled) << c.average;
    }

    // One category, one tag and a chosen side add up to 3, so the side counts as a filter of its
    // own.
    ModsFilters filters;
    filters.categories = {"adventure"};
    filters.tags = {"fabric"};
    filters.side = SearchSide::Server;
    EXPECT_EQ(filter_count(filters), 3u);

    ModsPageState state;  // mods from the own registry
    EXPECT_EQ(sort_options(effective_source(state)).size(), 4u);
    state.sort = 2;  // "Follows" is not offered there
    EXPECT_EQ(sort_label(state), "Best match");
    // Only the label fell back above; state.sort is still 2. Switching to Modrinth resource packs,
    // where that position is offered, brings "Follows" back without choosing it again.
    state.kind = ProjectKind::ResourcePack;
    state.source = SourceNumber::Modrinth;
    EXPECT_EQ(sort_label(state), "Follows");
}

TEST(ModsWords, PlaceholderAndEmptyMessages) {
    ModsPageState state;
    state.searched = true;
    state.results = {project("a", ProjectKind::Mod, SourceNumber::Varneth)};
    // A next offset means more pages exist, so the number of results held is not the total and the
    // placeholder leaves it out. Once the offset is reset, the single result is the whole list and
    // "1" can be named.
    state.next_offset = 20;
    EXPECT_EQ(search_placeholder(state, true), "Search Varneth mods");
    state.next_offset.reset();
    EXPECT_EQ(search_placeholder(state, true), "Search 1 Varneth mods");
    // With the second argument false the hint is about pressing Enter, whatever the results say.
    // Text in the query leads to the same hint in the check after.
    EXPECT_EQ(search_placeholder(state, false), "Search, then Enter");
    state.query.set_text("x");
    EXPECT_EQ(search_placeholder(state, true), "Search, then Enter");

    state.results.clear();
    // The spaces around the query are trimmed before it is quoted in the message.
    state.query.set_text("  castle walls ");
    EXPECT_EQ(empty_list_message(state), "Nothing matches “castle walls”.");
    state.query.set_text("");
    EXPECT_EQ(empty_list_message(state), "Nothing in Varneth's registry matches yet.");
    state.target = ModsTarget{"1.21.1", "fabric"};
    state.kind = ProjectKind::Shader;
    // Set together with the Java shader page to fix the order: a kind that Java instances do not
    // support is reported even while a search runs. With mods the same flag gives "Searching…".
    state.loading = true;
    EXPECT_EQ(empty_list_message(state), "Shader packs for Java instances aren't supported yet.");
    state.kind = ProjectKind::Mod;
    EXPECT_EQ(empty_list_message(state), "Searching…");
    state.loading = false;
    EXPECT_EQ(empty_list_message(state), "Nothing found for Minecraft 1.21.1 with fabric.");
}

// The blocks look's empty list takes the first message of its own order.
TEST(ModsWords, TheBlocksEmptyListSaysTheFirstThatApplies) {
    // The rows also fix an order of precedence: Java shaders come first, then a running or not yet
    // answered search, and only then the messages about an empty answer. Swapping the first two
    // would let "Searching…" hide that the kind is unsupported.
    struct Case {
        char const* name;
        std::optional<ModsTarget> target;
        ProjectKind kind;
        SourceNumber source;
        // searched is false until an answer has come, and that alone reads as "Searching…" even
        // when loading is false. ruled_out puts one project of the row's kind and source into the
        // results. The "modrinth packs" row gets the same sentence without any result, so that
        // message does not depend on having hidden rows.
        bool loading, searched, ruled_out, everything;
        char const* message;
    } const cases[] = {
        {"java shaders while searching", ModsTarget{"1.21.1", "fabric"}, ProjectKind::Shader, SourceNumber::Modrinth, true, false,
         false, false, "Shader packs for Java instances aren't supported yet."},
        {"searching", std::nullopt, ProjectKind::Mod, SourceNumber::Varneth, true, true, false, false, "Searching…"},
        {"no answer yet", std::nullopt, ProjectKind::Mod, SourceNumber::Varneth, false, false, false, false, "Searching…"},
        {"all ruled out", std::nullopt, ProjectKind::ResourcePack, SourceNumber::Modrinth, false, true, true, false,
         "Nothing found that runs in Varneth. Show everything lists the rest."},
        {"java mods name the loader", ModsTarget{"1.21.1", "fabric"}, ProjectKind::Mod, SourceNumber::Modrinth, false, true,
         false, false, "Nothing found for Minecraft 1.21.1 with fabric."},
        {"java packs name the game only", ModsTarget{"1.21.1", "fabric"}, ProjectKind::ResourcePack, SourceNumber::Modrinth,
         false, true, false, false, "Nothing found for Minecraft 1.21.1."},
        {"java data packs come from the registry", ModsTarget{"1.21.1", std::nullopt}, ProjectKind::DataPack,
         SourceNumber::Modrinth, false, true, false, false, "Nothing in Varneth's registry matches yet."},
        {"varneth modpacks", std::nullopt, ProjectKind::Modpack, SourceNumber::Varneth, false, true, false, false,
         "Nothing in Varneth's registry matches yet."},
        {"registry shaders", std::nullopt, ProjectKind::Shader, SourceNumber::Varneth, false, true, false, false,
         "Nothing in Varneth's registry matches yet."},
        {"everything shown", std::nullopt, ProjectKind::DataPack, SourceNumber::Modrinth, false, true, false, true,
         "Nothing found."},
        {"modrinth packs", std::nullopt, ProjectKind::DataPack, SourceNumber::Modrinth, false, true, false, false,
         "Nothing found that runs in Varneth. Show everything lists the rest."},
        {"modrinth shaders", std::nullopt, ProjectKind::Shader, SourceNumber::Modrinth, false, true, false, false,
         "Nothing found."},
    };
    // In the row for Java data packs the state says Modrinth but the message names the registry.
    // The source is therefore worked out from target and kind together, not read straight from
    // state.source.
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        ModsPageState state;
        state.target = c.target;
        state.kind = c.kind;
        state.source = c.source;
        state.loading = c.loading;
        state.searched = c.searched;
        state.show_everything = c.everything;
        // A query never names itself in this look.
        state.query.set_text("castle");
        if (c.ruled_out) state.results = {project("a", c.kind, c.source)};
        EXPECT_EQ(blocks_empty_list_message(state), c.message);
    }
}

// A project version's badge: judged by its game versions and loaders, refused when it
// must not be installed, and left out for a Java target.
TEST(ModsProjectView, AVersionSaysWhetherItRunsHere) {
    mod_browser::sources::SourceVersion version;
    version.game_versions = {"26.3"};
    version.loaders = {"minecraft"};
    ModsPageState state;
    EXPECT_EQ(version_support(state, ProjectKind::ResourcePack, version), Support::Works);
    // The same version that works as a resource pack is only Partly supported as a shader, so the
    // kind weighs in besides versions and loaders.
    EXPECT_EQ(version_support(state, ProjectKind::Shader, version), Support::Partly);
    EXPECT_EQ(version_support(state, ProjectKind::Mod, version), Support::Blocked);  // not a Java mod
    // Only the loader changes here; the game version stays 26.3. That turns the mod from Blocked
    // into Works, so for mods the loader has to be "varneth".
    version.loaders = {"varneth"};
    EXPECT_EQ(version_support(state, ProjectKind::Mod, version), Support::Works);
    // A block reason outranks a matching version and loader.
    version.blocked = "taken down: broken";
    EXPECT_EQ(version_support(state, ProjectKind::Mod, version), Support::Blocked);
    // The version is still blocked at this point, yet the answer is nullopt: the Java target is
    // considered before the block reason.
    state.target = ModsTarget{"1.21.1", "fabric"};
    EXPECT_EQ(version_support(state, ProjectKind::Mod, version), std::nullopt);
}

TEST(ModsState, UpdateAllCountsEveryKindAndEachProjectOnce) {
    using Kind = mod_browser::EntryKind;
    using mod_browser::SourceId;
    ModsPageState state;
    // Five rows lead to two updates: "a" is listed twice but counts once, "gone" has its file
    // among the missing ones, and "c" has no finding. Kinds are mixed on purpose, since the page's
    // own kind must not limit the count.
    state.installed = {
        {.source = SourceId::Varneth, .project = "a", .kind = Kind::Mod, .file = "varneth-mods/a.vmod"},
        {.source = SourceId::Varneth, .project = "a", .kind = Kind::Mod, .file = "varneth-mods/a.vmod"},
        {.source = SourceId::Varneth, .project = "b", .kind = Kind::ResourcePack, .file = "resourcepacks/b.zip"},
        {.source = SourceId::Varneth, .project = "gone", .kind = Kind::Shader, .file = "shaderpacks/gone.zip"},
        {.source = SourceId::Varneth, .project = "c", .kind = Kind::Mod, .file = "varneth-mods/c.vmod"},
    };
    state.missing_files = {"shaderpacks/gone.zip"};
    // The updates known of another instance count for none of the followed one's.
    state.synced_instance = "main";
    state.target_home = "/games/main";
    // This entry shares the home of the followed instance and differs only in its name, so the
    // empty answer below shows that the name decides, not the folder.
    auto& other = state.known_updates["other"];
    other.home = "/games/main";
    // Findings are stored under a source number and a project id; 2 is the number under which the
    // installed Varneth projects are found.
    for (auto const* id : {"a", "b", "gone"}) other.findings[{2, id}] = "2.0";
    EXPECT_TRUE(updatable_items(state).empty());
    // Copies home and findings to the followed instance. known refers to the entry inside the map,
    // so what is changed through it later is seen by updatable_items(state) as well.
    auto& known = state.known_updates["main"] = other;
    auto listed = updatable_items(state);
    ASSERT_EQ(listed.size(), 2u);
    // The order follows the installed list.
    EXPECT_EQ(listed[0].project, "a");
    EXPECT_EQ(listed[1].project, "b");
    // The Home page counts an instance's own list the same way.
    known.installed = state.installed;
    known.missing_files = state.missing_files;
    EXPECT_EQ(updatable_items(known).size(), 2u);
    // Known for a Varneth home, they are none of the same instance once it plays Java.
    state.target = ModsTarget{"1.21.1", std::nullopt};
    EXPECT_TRUE(updatable_items(state).empty());
    // Now both targets agree again and the findings count. "gone" joins "a" and "b" although its
    // file is missing, which makes three.
    known.target = state.target;  // a Java target counts a missing file too
    EXPECT_EQ(updatable_items(state).size(), 3u);
    EXPECT_EQ(updatable_items(known).size(), 3u);
    // The installed list holds three mod rows, the two for "a" and the one for "c". Duplicates are
    // merged for updates but not here.
    EXPECT_EQ(kind_entries(state).size(), 3u);
}

TEST(ModsFilters, SectionsByTargetKindAndSourceAndCategoryLabels) {
    ModsPageState state;
    state.kind = ProjectKind::ResourcePack;
    state.source = SourceNumber::Modrinth;
    auto packs = filter_sections(state);
    EXPECT_EQ(packs.source, SourceNumber::Modrinth);
    EXPECT_TRUE(packs.group_by_header);
    EXPECT_TRUE(packs.hide_modded);
    EXPECT_FALSE(packs.game_version);
    // Showing everything swaps two sections: the game version filter appears and the switch for
    // hiding modded packs goes away.
    state.show_everything = true;
    EXPECT_TRUE(filter_sections(state).game_version);
    EXPECT_FALSE(filter_sections(state).hide_modded);
    state.source = SourceNumber::CurseForge;
    EXPECT_TRUE(filter_sections(state).loader);
    // state.source is still CurseForge, but mods without a Java target come from Varneth, so the
    // sections report that source and offer tags. Setting a Java target then moves the same page
    // to Modrinth with its environment section.
    state.kind = ProjectKind::Mod;
    EXPECT_EQ(filter_sections(state).source, SourceNumber::Varneth);
    EXPECT_TRUE(filter_sections(state).tags);
    state.target = ModsTarget{"1.21.1", std::nullopt};
    EXPECT_EQ(filter_sections(state).source, SourceNumber::Modrinth);
    EXPECT_TRUE(filter_sections(state).environment);

    struct Label {
        char const* name;
        char const* label;
    };
    // Digits before "x-", with or without a plus, mark a size and are kept as they are. A bare
    // "x-" has no digits and takes the ordinary path: first letter raised, hyphen turned into a
    // space, giving "X ". "vanilla-like" keeps its hyphen, where "cursed-items" loses it.
    for (auto const& c : {Label{"16x-", "16x-"}, Label{"+512x-", "+512x-"}, Label{"x-", "X "}, Label{"vanilla-like", "Vanilla-like"},
                          Label{"worldgen", "World generation"}, Label{"cursed-items", "Cursed items"}, Label{"gui", "GUI"}}) {
        EXPECT_EQ(category_label(c.name), c.label) << c.name;
    }
    // The header "categories" is called "Style" for shaders only. With the last argument false,
    // even the header "features" gives way to "Categories".
    EXPECT_EQ(category_group_title("categories", ProjectKind::Shader, true), "Style");
    EXPECT_EQ(category_group_title("categories", ProjectKind::ResourcePack, true), "Categories");
    EXPECT_EQ(category_group_title("features", ProjectKind::ResourcePack, false), "Categories");
}

TEST(ModsProjectView, FiftyVersionsAndTheCaption) {
    std::vector<mod_browser::sources::SourceVersion> versions(80);
    // The number is capped at 50 and otherwise is the size of the list, so 80 versions give 50 and
    // 3 give 3.
    EXPECT_EQ(listed_version_count(versions), 50u);
    versions.resize(3);
    EXPECT_EQ(listed_version_count(versions), 3u);

    ProjectView view;
    view.project = project("p", ProjectKind::ResourcePack, SourceNumber::Modrinth);
    view.project.downloads = 1234;
    view.project.license = "MIT";
    // Parts are joined with a dot and left out when there is nothing to say: with no details
    // loaded, followers and date are simply absent.
    EXPECT_EQ(project_caption(view), "1,234 downloads · MIT · from Modrinth");
    mod_browser::sources::ProjectPage page;
    page.followers = 5;
    page.updated = "2026-03-01";
    view.details = page;
    EXPECT_EQ(project_caption(view), "1,234 downloads · 5 followers · updated 2026-03-01 · MIT · from Modrinth");
    page.updated = "2026-03";
    // details holds a copy of page, so it has to be assigned again after each edit. The caption
    // expected below has no "updated" part for this date without a day.
    view.details = page;
    view.project.source = SourceNumber::Varneth;  // no followers from the own registry
    // A registry project is its author's: "from Varneth" only for one the index lists as
    // Varneth's own, and this process has read no index.
    EXPECT_EQ(project_caption(view), "1,234 downloads · MIT");
}

TEST(ModsSourceName, NamesVarnethOnlyForItsOwnProjects) {
    EXPECT_EQ(source_display_name(SourceNumber::Modrinth, "sodium"), "Modrinth");
    EXPECT_EQ(source_display_name(SourceNumber::CurseForge, "x"), "CurseForge");
    // No index read yet: nothing is known to be Varneth's.
    EXPECT_EQ(source_display_name(SourceNumber::Varneth, "glass"), std::nullopt);
}

// Scrolling down makes the offset negative. The pane's top inside the list is -offset - list_top,
// rounded, and kept between 0 and list_height - pane_height. At -800.6 that is 500.6, rounded to
// 501; at -5000 it is 4700, held at 2000 - 500 = 1500. A positive offset, pulled past the top,
// gives 0.
TEST(ModsStickyPane, FollowsTheScrollWithinTheList) {
    PaneLayout layout{.list_top = 300, .list_height = 2000, .pane_height = 500, .measured = true};
    struct Case {
        float offset;
        float top;
    };
    for (auto const& c : {Case{0, 0}, Case{-200, 0}, Case{-300.4f, 0}, Case{-800.6f, 501}, Case{-5000, 1500}, Case{40, 0}}) {
        EXPECT_EQ(sticky_pane_top(layout, c.offset), c.top) << c.offset;
    }
    // The room left is 2000 - 2500 = -500. It must count as 0, because a lower bound above the
    // upper one would make a plain clamp undefined. A layout with nothing measured gives 0 too.
    layout.pane_height = 2500;  // a pane taller than the list stays at the top
    EXPECT_EQ(sticky_pane_top(layout, -900), 0);
    EXPECT_EQ(sticky_pane_top(PaneLayout{}, -900), 0);
}

TEST(ModsState, ResetAndQuery) {
    ModsPageState state;
    state.kind = ProjectKind::ResourcePack;
    state.source = SourceNumber::Modrinth;
    state.show_everything = true;
    state.filters.categories = {"modded"};
    // sort is a position in the list of options the source offers; for Modrinth, 1 stands for
    // Downloads.
    state.sort = 1;
    state.query.set_text(" walls ");
    auto query = mods_query_from_state(state);
    EXPECT_EQ(query.text, "walls");
    EXPECT_TRUE(query.show_everything);
    EXPECT_EQ(query.limit, 20u);
    EXPECT_EQ(query.sort, mod_browser::sources::SortOrder::Downloads);
    // A Java instance narrows the search to its game and, for mods, its loader; only
    // resource packs show modded ones, whatever the switch says.
    state.target = ModsTarget{"1.21.1", "fabric"};
    // The tag is dropped for the two kinds in the first loop while the category stays.
    // show_everything is still true from above, so the false expected for mods comes from the
    // query and not from the state.
    state.filters.tags = {"magic"};
    for (auto [kind, loader, everything] : {std::tuple{ProjectKind::Mod, true, false},
                                            std::tuple{ProjectKind::ResourcePack, false, true}}) {
        state.kind = kind;
        auto java = mods_query_from_state(state);
        EXPECT_EQ(java.game_version, "1.21.1");
        EXPECT_EQ(java.loader, loader ? std::optional<std::string>("fabric") : std::nullopt);
        EXPECT_EQ(java.show_everything, everything);
        EXPECT_EQ(java.categories, std::vector<std::string>{"modded"});
        EXPECT_TRUE(java.tags.empty());
        EXPECT_EQ(java.sort, mod_browser::sources::SortOrder::Downloads);
    }
    // The other kinds keep the page's own filters: a data pack's tag still narrows it.
    for (auto kind : {ProjectKind::DataPack, ProjectKind::Modpack, ProjectKind::Shader}) {
        SCOPED_TRACE(static_cast<int>(kind));
        state.kind = kind;
        // The Java target is still set here, yet no game version reaches the query: for these
        // kinds the target does not narrow the search.
        auto other = mods_query_from_state(state);
        EXPECT_EQ(other.tags, std::vector<std::string>{"magic"});
        EXPECT_EQ(other.game_version, std::nullopt);
        EXPECT_EQ(other.kind, kind);
    }
    state.target.reset();
    state.filters.tags.clear();
    state.kind = ProjectKind::ResourcePack;
    // Read before the reset, which must raise it by exactly one. The fields set above differ from
    // their defaults so that each check proves something was actually cleared.
    auto before = state.search_generation;
    state.requested = true;
    state.results = {project("a", ProjectKind::ResourcePack, SourceNumber::Modrinth)};
    reset_mods_page(state);
    EXPECT_FALSE(state.requested);
    EXPECT_FALSE(state.show_everything);
    EXPECT_TRUE(state.filters.categories.empty());
    EXPECT_EQ(state.sort, k_best_match);
    EXPECT_TRUE(state.results.empty());
    EXPECT_EQ(state.search_generation, before + 1);

    for (int i = 0; i < 10; ++i) push_job_line(state, "line " + std::to_string(i));
    push_job_line(state, "line 9");
    ASSERT_EQ(state.job_log.size(), k_job_log_lines);
    EXPECT_EQ(state.job_log.front(), "line 4");
    EXPECT_EQ(state.job_log.back(), "line 9");
}

// index counts from 0, so the text shows index + 1. The whole fraction is (index + fraction) /
// count: the second of four files, half done, gives (1 + 0.5) / 4 = 0.375, and the fourth at its
// start gives 3 / 4 = 0.75.
TEST(ModsState, AnInstallStepSaysWhichFileOfHowManyAndTheWholeFraction) {
    struct Case {
        float fraction;
        std::size_t index, count;
        std::string line;
        float whole;
    };
    for (auto const& c : std::vector<Case>{{0.5f, 1, 4, "2 of 4: Sodium 0.5", 0.375f},
                                           {1.0f, 0, 1, "1 of 1: Sodium 0.5", 1.0f},
                                           {0.0f, 3, 4, "4 of 4: Sodium 0.5", 0.75f}}) {
        SCOPED_TRACE(c.line);
        auto step = install_step("Sodium 0.5", c.fraction, c.index, c.count);
        EXPECT_EQ(step.line, c.line);
        EXPECT_FLOAT_EQ(step.fraction, c.whole);
    }
}

TEST(ModsPictures, TheLeastRecentlyUsedGoesPastTheCap) {
    PictureMap pictures(3);
    auto picture = [](std::uint32_t width) {
        auto image = std::make_shared<ui::ImageData>();
        image->width = width;
        return std::shared_ptr<ui::ImageData const>(image);
    };
    pictures.put({"a", 128}, picture(1));
    // A null picture is an entry like any other: it takes one of the three places. As find gives a
    // false value both for null and for a missing key, contains is needed to tell them apart.
    pictures.put({"b", 128}, nullptr);
    pictures.put({"c", 128}, picture(3));
    // Drawing "a" again makes "b" the oldest; an answer for "c" replaces it in place.
    ASSERT_TRUE(pictures.find({"a", 128}));
    pictures.put({"c", 128}, picture(30));
    EXPECT_EQ(pictures.size(), 3u);
    pictures.put({"d", 128}, picture(4));
    EXPECT_EQ(pictures.size(), 3u);
    EXPECT_FALSE(pictures.contains({"b", 128}));
    EXPECT_FALSE(pictures.find({"b", 128}));
    // Reading through at does not count as use. "a" is read here and is still the oldest when the
    // next put pushes it out; if at refreshed the entry, "d" would go instead.
    EXPECT_EQ(pictures.at({"a", 128})->width, 1u);
    EXPECT_EQ(pictures.at({"c", 128})->width, 30u);
    // The same address at another size is another entry.
    pictures.put({"a", 960}, nullptr);
    EXPECT_FALSE(pictures.contains({"a", 128}));
    EXPECT_TRUE(pictures.contains({"a", 960}));
    EXPECT_TRUE(pictures.contains({"d", 128}));
}

TEST(ModsPortedPacks, LogListsAndFinishedImports) {
    ModsPageState state;
    for (int i = 0; i < 2001; ++i) add_pack_log_line(state, "line " + std::to_string(i));
    ASSERT_EQ(state.port_log.size(), k_pack_log_lines);
    EXPECT_EQ(state.port_log.front(), "line 1");  // the 2001st dropped the first
    EXPECT_EQ(state.port_log.back(), "line 2000");

    auto port = [](std::string name, std::string title) { return PortedPack{name, title, "", "/ports/" + name}; };
    // An answer is taken only while asked for, and only the latest request's.
    EXPECT_FALSE(take_listed_ports(state, {port("a", "A")}, 0));
    state.ports_loading = true;
    // The answer numbered 1 is late, since request 2 has been sent in the meantime. Taking it
    // would replace the list with older data.
    state.ports_refresh_request = 2;
    EXPECT_FALSE(take_listed_ports(state, {port("a", "A")}, 1));
    EXPECT_TRUE(state.ports.empty());
    EXPECT_TRUE(take_listed_ports(state, {port("b", "beta"), port("d", "Delta")}, 2));
    // Nothing was open before, so the first pack of the accepted list is opened. Accepting it also
    // ends the wait, which is why the same number is refused right after and its empty list cannot
    // wipe this one.
    EXPECT_EQ(state.selected_port, "b");
    EXPECT_FALSE(take_listed_ports(state, {}, 2)) << "answered once";

    // A finished import replaces the pack of its name, keeps the list by title in any
    // case and opens; the request still out is abandoned.
    state.ports_loading = true;
    state.ports_refresh_request = 3;
    take_finished_port(state, port("d", "alpha"));
    take_finished_port(state, port("c", "Charlie"));
    // A pack without a title sorts by its name, not ahead of every titled one.
    take_finished_port(state, port("bz", ""));
    take_finished_port(state, port("c", "Charlie"));
    std::vector<std::string> names;
    for (auto const& listed : state.ports) names.push_back(listed.name);
    // "d" was "Delta" and now sorts as "alpha"; the untitled "bz" falls between "beta" and
    // "charlie"; "c" was finished twice and appears once.
    EXPECT_EQ(names, (std::vector<std::string>{"d", "b", "bz", "c"}));
    EXPECT_EQ(state.selected_port, "c");
    drop_removed_port(state, "bz");
    // Set by hand so that the removal of "c" further down takes away the open pack, whatever the
    // removal of "bz" did to the selection.
    state.selected_port = "c";
    // The imports above gave up request 3. If its empty answer were taken now, the packs they
    // added would vanish from the list.
    EXPECT_FALSE(take_listed_ports(state, {}, 3));

    // A removal opens the first pack left and lists again.
    state.ports_listed = true;
    drop_removed_port(state, "c");
    EXPECT_EQ(state.selected_port, "d");
    EXPECT_FALSE(state.ports_listed);
    drop_removed_port(state, "d");
    drop_removed_port(state, "b");
    EXPECT_FALSE(state.selected_port);

    // A list read in folder order is put in title order when a port finishes; titles
    // compare in lower case beyond ASCII too ("арбуз" before "Берёза").
    struct Sorted {
        std::vector<PortedPack> listed;
        PortedPack finished;
        std::vector<std::string> order;
    };
    std::uint64_t request = 4;
    for (auto const& c : {Sorted{{port("a", "Zed"), port("b", "apple")}, port("c", "Mango"), {"b", "c", "a"}},
                          Sorted{{port("x", "Берёза"), port("y", "арбуз")}, port("z", "Вишня"), {"y", "x", "z"}}}) {
        SCOPED_TRACE(c.finished.title);
        state.ports_loading = true;
        state.ports_refresh_request = request;
        // The answer carries the number just stored and only then moves on, so the second row uses
        // a fresh request. The accepted list replaces the packs left by the row before.
        ASSERT_TRUE(take_listed_ports(state, c.listed, request++));
        take_finished_port(state, c.finished);
        names.clear();
        for (auto const& listed : state.ports) names.push_back(listed.name);
        EXPECT_EQ(names, c.order);
    }
}

TEST(ModsState, AFilteredAwayBrowseFetchesOnUpToSixtyPages) {
    // The starting state meets every condition for fetching on, and each row changes one thing.
    // The note blocks the only result, so the page holds a row but lists none.
    auto base_state = [] {
        ModsPageState state;
        state.kind = ProjectKind::ResourcePack;
        state.source = SourceNumber::Modrinth;
        state.results = {project("hidden", ProjectKind::ResourcePack, SourceNumber::Modrinth)};
        state.results[0].note = "Not for this game.";
        state.last_query = SearchQuery{};
        state.next_offset = 20;
        state.pages = 1;
        return state;
    };
    struct Case {
        char const* name;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*change)(ModsPageState&);
        bool wanted;
    };
    // The page limit is exclusive: with 59 pages read one more is wanted, with 60 none. The
    // "search text" row changes last_query, the query that was sent, not the text in the search
    // box.
    Case const cases[] = {
        {"every row filtered", [](ModsPageState&) {}, true},
        {"page 59", [](ModsPageState& s) { s.pages = 59; }, true},
        {"page 60", [](ModsPageState& s) { s.pages = k_filtered_pages; }, false},
        {"no more", [](ModsPageState& s) { s.next_offset.reset(); }, false},
        {"a row listed", [](ModsPageState& s) { s.results.push_back(project("shown", ProjectKind::ResourcePack, SourceNumber::Modrinth)); }, false},
        {"search text", [](ModsPageState& s) { s.last_query->text = "map"; }, false},
        {"showing everything", [](ModsPageState& s) { s.show_everything = true; }, false},
        {"own registry", [](ModsPageState& s) { s.source = SourceNumber::Varneth; }, false},
        {"shader packs", [](ModsPageState& s) { s.kind = ProjectKind::Shader; }, false},
        {"data packs", [](ModsPageState& s) { s.kind = ProjectKind::DataPack; }, true},
        {"Java target", [](ModsPageState& s) { s.target = ModsTarget{"1.21.1", std::nullopt}; }, false},
        {"no query", [](ModsPageState& s) { s.last_query.reset(); }, false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each row, so that one row's change does not carry over into the next.
        auto state = base_state();
        c.change(state);
        EXPECT_EQ(wants_next_page(state), c.wanted);
    }
}


TEST(ModsStatePackRows, ClassesCountFilterAndSortByClassThenBytes) {
    PortedPack pack;
    auto row = [](std::string key, std::string name, std::uint8_t mod_class) {
        return PackModRow{.key = std::move(key), .name = std::move(name), .mod_class = mod_class};
    };
    // The literal of "u" is split in two because a hex escape takes in as many hex digits as
    // follow; written together, the "be" of "ber" would become part of it. Its first byte lies
    // above ASCII, so it sorts after "Beta".
    pack.rows = {row("b", "Beta", 2), row("a", "Alpha", 2), row("ab", "Alphabet", 2), row("z", "Zeta", 0),
                 row("u", "\xc3\x9c" "ber", 2), row("n", "", 3)};
    EXPECT_EQ(pack_class_count(pack, 2), 4u);
    EXPECT_EQ(pack_class_count(pack, 1), 0u);
    EXPECT_EQ(pack_class_count(PortedPack{}, 0), 0u);
    struct Case {
        std::uint8_t filter;
        std::vector<std::string> keys;
    };
    // The class number comes before the name: "Zeta" leads as the only row of class 0, and the
    // nameless "n" of class 3 ends the list, though an empty name would sort first within a class.
    Case const cases[] = {
        {k_all_classes, {"z", "a", "ab", "b", "u", "n"}},  // a prefix first, bytes above ASCII last
        {1, {}},                                           // a class the pack lacks: an empty list
        {3, {"n"}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(int(c.filter));
        std::vector<std::string> keys;
        for (auto const* shown : pack_rows_shown(pack, c.filter)) keys.push_back(shown->key);
        EXPECT_EQ(keys, c.keys);
    }
}

TEST(ModsStatePackRows, TitlesDetailsExplanationsAndPortLabels) {
    struct TitleCase {
        std::string name;
        std::string wanted;
    };
    // The key follows in brackets only when the name differs from it, and case counts as a
    // difference. An empty name is replaced by the key.
    for (auto const& c : {TitleCase{"Create", "Create  (create)"}, TitleCase{"create", "create"}, TitleCase{"", "create"}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pack_mod_title(PackModRow{.key = "create", .name = c.name}), c.wanted);
    }
    PackModRow row{.key = "k", .tier = "content", .license = "MIT", .license_kind = "permissive", .reason = "carried"};
    EXPECT_EQ(pack_mod_detail(row), "content · MIT · permissive: carried");
    // The explanation is built from plain, not from reason, so a row that has only a reason yet
    // explains nothing.
    EXPECT_EQ(pack_mod_explanation(row), "");
    row.plain = "Shader packs are not converted yet.";
    EXPECT_EQ(pack_mod_explanation(row), "Shader packs are not converted yet.");
    // The sentence about waiting is added after the plain text, and both noun and verb follow the
    // number: "1 mod … that is" but "3 mods … that are".
    row.waiting = 1;
    EXPECT_EQ(pack_mod_explanation(row),
              "Shader packs are not converted yet. It also waits for 1 mod it depends on that is not ported yet.");
    row.waiting = 3;
    EXPECT_EQ(pack_mod_explanation(row),
              "Shader packs are not converted yet. It also waits for 3 mods it depends on that are not ported yet.");

    struct PortCase {
        std::uint64_t mods, packs;
        std::string wanted;
    };
    // A part that is zero is left out, and without mods the verb changes from "Port" to "Get".
    // When both are zero the mods part remains, so the label is not empty.
    for (auto const& c : {PortCase{4, 2, "Port 4 mods + 2 resource packs"}, PortCase{0, 2, "Get 2 resource packs"},
                          PortCase{4, 0, "Port 4 mods"}, PortCase{0, 0, "Port 0 mods"}}) {
        SCOPED_TRACE(c.wanted);
        PortedPack pack;
        pack.portable = c.mods;
        pack.packs_to_get = c.packs;
        EXPECT_EQ(pack_port_label(pack), c.wanted);
    }
}

TEST(ModsStatePackRows, APortOrAStartHoldsThePackByItsPath) {
    struct Case {
        char const* name;
        std::optional<std::string> starting, porting;
        std::optional<std::string_view> wanted;
    };
    std::string_view const starting = "This pack is starting. Port it once the game has started.";
    std::string_view const porting = "This pack is being ported. Play it once the port ends.";
    // Paths are compared as whole paths: a doubled separator still matches, while "cozy-2" does
    // not match by its beginning. When the pack is both starting and being ported, the start is
    // reported; a start of another pack does not hide the port of this one.
    Case const cases[] = {
        {"nothing", std::nullopt, std::nullopt, std::nullopt},
        {"being ported", std::nullopt, "/v/ports/cozy", porting},
        {"doubled separator", std::nullopt, "/v//ports/cozy", porting},
        {"another pack", std::nullopt, "/v/ports/cozy-2", std::nullopt},
        {"starting wins", "/v/ports/cozy", "/v/ports/cozy", starting},
        {"another starting", "/v/ports/other", "/v/ports/cozy", porting},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // The two optional paths have the same type, so swapping them would still compile; the
        // "being ported" row would catch it.
        EXPECT_EQ(port_state_notice("/v/ports/cozy", c.starting, c.porting), c.wanted);
    }
}

}  // namespace
}  // namespace varneth::mods_state
