// The command tree as MCP tools: which commands are offered under what names, the
// declarations agents read, and the command lines their calls become.
#include "cli/mcp/command_tools.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cli/mcp/agents.hpp"
#include "cli/mcp/own_tools.hpp"
#include "support/stand_in.hpp"
#include "support/temp_root.hpp"

namespace varneth::cli {
namespace {

using Json = nlohmann::ordered_json;

// Matches the whole tool name and gives a pointer into `tools`, so the vector has to stay alive
// and unchanged while the result is in use; that is why the tests keep `tools_from_cli()` in a
// local. A name that is not offered gives null, which the tests use to check for absence too.
CommandTool const* find_tool(std::vector<CommandTool> const& tools, std::string_view name) {
    for (auto const& tool : tools) {
        if (tool.name == name) {
            return &tool;
        }
    }
    return nullptr;
}

TEST(CommandTools, OffersTheLeavesUnderTheirNames) {
    auto tools = tools_from_cli();
    auto const* search = find_tool(tools, "mods_search");
    // ASSERT, not EXPECT: the next line reads through the pointer, so the test has to end here
    // when the tool is missing.
    ASSERT_TRUE(search);
    EXPECT_EQ(search->path, (std::vector<std::string>{"mods", "search"}));
    EXPECT_TRUE(find_tool(tools, "worlds_datapack_remove"));
    EXPECT_TRUE(find_tool(tools, "unshare_log"));
    EXPECT_TRUE(find_tool(tools, "account_sign_out"));
    // The last three, `mods`, `account` and `worlds`, are families: their leaves are tools
    // (`mods_search`, `worlds_delete`), but the family's own word must not be one. The other names
    // stand for commands held back from agents.
    for (auto const* name : {"mcp", "play", "server", "account_list", "account_sign_in", "account_session",
                             "completions", "no_ai", "agent_config", "native_build", "import_build",
                             "developer_install", "mods_add_github", "mods_update_github", "mods", "account", "worlds"}) {
        EXPECT_FALSE(find_tool(tools, name)) << name;
    }
    // Depth first in declared order: a family's leaves stand together where it stands.
    std::size_t list = 0, remove = 0, java_list = 0;
    // Each line keeps its old index unless the name matches, so a name that is not found stays at
    // 0. `remove` holds the place of `instance_create`; if that tool were missing, 0 could not
    // equal `list + 1` and the check below would fail.
    for (std::size_t at = 0; at < tools.size(); ++at) {
        list = tools[at].name == "instance_list" ? at : list;
        remove = tools[at].name == "instance_create" ? at : remove;
        java_list = tools[at].name == "java_list" ? at : java_list;
    }
    EXPECT_EQ(remove, list + 1);
    EXPECT_LT(remove, java_list);
}

TEST(CommandTools, DeclaresEachCommandFromItsArguments) {
    auto tools = tools_from_cli();
    struct Case {
        std::string_view name;
        std::string declaration;
    };
    // Whole declarations as text. `ordered_json` keeps keys in the order they were added, so
    // comparing the dump pins the order of the arguments as well as the wording. In
    // `worlds_delete`, `instance` is optional and therefore missing from `required`, while
    // `confirm` is added after the command's own arguments and is required. Changing the help text
    // of one of these commands means changing its row here.
    std::vector<Case> const cases = {
        {"versions",
         R"J({"name":"versions","description":"List Varneth releases, or the installed versions. CLI: varneth-launcher versions","inputSchema":{"type":"object","properties":{"installed":{"type":"boolean","description":"Only the versions installed here (no network)"}},"required":[]}})J"},
        {"worlds_delete",
         R"J({"name":"worlds_delete","description":"Move a world to the system's trash. CLI: varneth-launcher worlds delete","inputSchema":{"type":"object","properties":{"world":{"type":"string"},"instance":{"type":"string"},"confirm":{"type":"boolean","description":"true once the player agreed: it cannot be undone"}},"required":["world","confirm"]},"annotations":{"destructiveHint":true}})J"},
        {"benchmark",
         R"J({"name":"benchmark","description":"Measure the launcher: starts (the first is the cold one), page switching, idle CPU and memory, the release list fetch; writes a benchmark report to benchmarks/ in its data folder. CLI: varneth-launcher benchmark","inputSchema":{"type":"object","properties":{"repeats":{"type":"integer","description":"How many times to start it (default 5)"}},"required":[]},"annotations":{"openWorldHint":true}})J"},
        {"instance_delete",
         R"J({"name":"instance_delete","description":"Delete an instance: its folder (worlds, options, packs) goes to the Trash, where you can get it back. Varneth's own instance stays. CLI: varneth-launcher instance delete","inputSchema":{"type":"object","properties":{"instance":{"type":"string"},"confirm":{"type":"boolean","description":"true once the player agreed: it cannot be undone"}},"required":["instance","confirm"]},"annotations":{"destructiveHint":true}})J"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const* tool = find_tool(tools, c.name);
        ASSERT_TRUE(tool);
        EXPECT_EQ(cli_tool_description(*tool).dump(), c.declaration);
    }
    EXPECT_EQ(cli_tool_description(*find_tool(tools, "data_bug"))["annotations"].dump(), R"J({"openWorldHint":true})J");
    // The two lists are exact: publishing a log and timing the release list reach
    // outside; an instance's delete sends all its worlds away at once, as a world's
    // delete sends one.
    EXPECT_EQ(cli_tool_description(*find_tool(tools, "share_log"))["annotations"].dump(), R"J({"openWorldHint":true})J");
    // Sorted below because the tools arrive in tree order, while the expected lists are
    // alphabetical. `instance_export` belongs to the destructive ones although its effect is
    // replacing a file, and not the effect that cannot be undone.
    std::vector<std::string> destructive, open_world;
    for (auto const& tool : tools) {
        auto declaration = cli_tool_description(tool);
        // Asked before indexing, because `[]` with a missing key on a JSON object that is not
        // const inserts a null. Without this check every tool lacking annotations would land in
        // `open_world`. A tool carrying both hints would be listed as destructive only.
        if (declaration.contains("annotations")) {
            (declaration["annotations"].contains("destructiveHint") ? destructive : open_world).push_back(tool.name);
        }
    }
    std::sort(destructive.begin(), destructive.end());
    std::sort(open_world.begin(), open_world.end());
    EXPECT_EQ(destructive, (std::vector<std::string>{"account_sign_out", "data_delete", "game_args", "instance_delete",
                                                     "instance_export", "instance_java", "instance_launch",
                                                     "modpack_remove", "mods_remove", "multiplayer_remove",
                                                     "packs_remove", "remove", "rust_remove", "screenshots_delete",
                                                     "servers_forget", "unshare_log", "worlds_datapack_remove",
                                                     "worlds_delete"}));
    EXPECT_EQ(open_world, (std::vector<std::string>{"benchmark", "data_allow", "data_benchmark", "data_bug", "data_send",
                                                    "servers_create", "share_log"}));
}

// What a runner does that an agent must respect, by command. Each row's command carries
// the matching effect in the tree, and no command carries one without a row: a command
// added to the tree that removes, overwrites or sends something has to be placed here,
// or it would reach agents asking nobody.
enum class Does {
    // Removes something, or overwrites what the player set: confirmed first.
    Removes,
    // Replaces what one of its paths names, with its flag: confirmed when something is there.
    ReplacesAtPath,
    // Sends something to, or times, a service outside the launcher.
    Sends,
};

// Splits at single spaces into the words `find_command` takes. For "account sign-out" the space is
// at 7, so "account" is cut, `start` becomes 8 and the rest, "sign-out", is added after the loop.
// A path without a space gives one word. Hyphens stay, since these are command words and not tool
// names.
std::vector<std::string> words_of(std::string const& path) {
    std::vector<std::string> words;
    std::string::size_type start = 0;
    for (auto space = path.find(' '); space != std::string::npos; space = path.find(' ', start)) {
        words.push_back(path.substr(start, space - start));
        start = space + 1;
    }
    words.push_back(path.substr(start));
    return words;
}

// Walks depth first and joins the words with spaces, giving paths such as "worlds
// datapack-remove". Called with an empty prefix, it leaves the root's own name out. The pointers
// lead into the `subcommands` of `spec`, so the tree must outlive `leaves` and must not be changed
// meanwhile.
void gather_leaves(CommandSpec const& spec, std::string const& prefix,
                   std::vector<std::pair<std::string, CommandSpec const*>>& leaves) {
    for (auto const& sub : spec.subcommands) {
        auto path = prefix.empty() ? sub.name : prefix + " " + sub.name;
        // A family is only walked into and gets no entry of its own, so every entry is a command
        // that should have a runner.
        if (sub.is_family()) {
            gather_leaves(sub, path, leaves);
        } else {
            leaves.emplace_back(path, &sub);
        }
    }
}

TEST(CommandTools, EveryCommandThatRemovesReplacesOrSendsCarriesItsEffect) {
    // Keyed by command path, with spaces and hyphens as `gather_leaves` writes them, not by tool
    // name. A key in the tool's spelling, such as "worlds_delete", would match no leaf.
    std::map<std::string, std::set<Does>> const does = {
        {"remove", {Does::Removes}},
        {"unshare-log", {Does::Removes}},
        {"game-args", {Does::Removes}},
        {"account sign-out", {Does::Removes}},
        {"data delete", {Does::Removes}},
        {"instance delete", {Does::Removes}},
        {"instance java", {Does::Removes}},
        {"instance launch", {Does::Removes}},
        {"instance export", {Does::ReplacesAtPath}},
        {"worlds delete", {Does::Removes}},
        {"worlds datapack-remove", {Does::Removes}},
        {"packs remove", {Does::Removes}},
        {"screenshots delete", {Does::Removes}},
        {"multiplayer remove", {Does::Removes}},
        {"modpack remove", {Does::Removes}},
        {"mods remove", {Does::Removes}},
        {"rust remove", {Does::Removes}},
        {"servers forget", {Does::Removes}},
        {"share-log", {Does::Sends}},
        {"data allow", {Does::Sends}},
        {"data send", {Does::Sends}},
        {"data bug", {Does::Sends}},
        {"data benchmark", {Does::Sends}},
        {"servers create", {Does::Sends}},
        {"benchmark", {Does::Sends}},
    };
    // Kept in a local for the whole test because `leaves` points into it.
    auto root = cli_command();
    std::vector<std::pair<std::string, CommandSpec const*>> leaves;
    gather_leaves(root, "", leaves);
    // Keeps the loop over the leaves from passing for lack of work: a walk that stopped early
    // would leave commands unchecked without a failure.
    ASSERT_GT(leaves.size(), 90u);
    // The loop over the leaves looks rows up by path and would not notice a row that no command
    // matches, for instance after a command was renamed. This loop catches that.
    for (auto const& row : does) {
        EXPECT_TRUE(root.find_command(words_of(row.first))) << row.first << " is no command of the tree";
    }
    for (auto const& [path, spec] : leaves) {
        SCOPED_TRACE(path);
        EXPECT_TRUE(spec->run) << "no runner";
        // Rebuilt from the command's effects for each leaf and compared as a set, so an effect too
        // many fails just like a missing one.
        std::set<Does> carried;
        if (spec->effects.cannot_be_undone) carried.insert(Does::Removes);
        // `replacing` names a flag and a path by their argument ids. Both must be arguments of the
        // same command: the flag is what `confirm: true` turns on, and the path is where the call
        // looks for something already standing.
        if (spec->effects.replacing) {
            carried.insert(Does::ReplacesAtPath);
            ASSERT_TRUE(spec->find_arg(spec->effects.replacing->flag));
            ASSERT_TRUE(spec->find_arg(spec->effects.replacing->path));
        }
        if (spec->effects.open_world) carried.insert(Does::Sends);
        // A leaf without a row must carry no effect at all. This is what makes a newly added
        // command with an effect fail until it is given a row.
        auto row = does.find(path);
        EXPECT_EQ(carried, row == does.end() ? std::set<Does>{} : row->second);
    }
}

// A command of the test's own, for the edges the real tree does not show.
CommandTool made_tool() {
    CommandTool tool;
    tool.name = "a_b";
    tool.path = {"a", "b"};
    // The defaults decide the schema type of the first four options. `loud` is a flag that also
    // lists a value, `quiet_name` has an id that differs from its option name `--quiet`, and
    // `rest` takes only words after "--". `secret` is hidden, so it must show up neither in the
    // schema nor in a command line.
    tool.command.args = {
        option("limit").defaults_to("0").with_help("How many"),
        option("offset").defaults_to("-5"),
        option("plus").defaults_to("+"),
        option("ratio").defaults_to("1.5"),
        flag("loud").one_of({{"x", ""}}),
        option("tags").repeatable().one_of({{"red", ""}, {"blue", ""}}).with_help("Tags"),
        option("quiet_name").named("quiet"),
        positional("query"),
        positional("more").many(),
        positional("rest").many().after_separator(),
        option("secret").hidden(),
    };
    return tool;
}

TEST(CommandTools, SchemasFollowTheArgumentsKinds) {
    auto declaration = cli_tool_description(made_tool());
    // No help is set, so only the joining text and the command words are left. The words come from
    // `path` ("a b"), not from the tool name `a_b`.
    EXPECT_EQ(declaration["description"], ". CLI: varneth-launcher a b");
    // A default that is a whole number makes an integer: "0" and "-5" do, while a lone sign "+"
    // and "1.5" stay strings. The default is added after the help, or stands alone without one. A
    // flag is a boolean even with listed values, a repeatable option or a `many` positional is an
    // array, and listed values become the `enum` of its items. Properties go by id, hence
    // `quiet_name`.
    EXPECT_EQ(declaration["inputSchema"]["properties"].dump(),
              R"J({"limit":{"type":"integer","description":"How many (default 0)"},)J"
              R"J("offset":{"type":"integer","description":"(default -5)"},)J"
              R"J("plus":{"type":"string","description":"(default +)"},)J"
              R"J("ratio":{"type":"string","description":"(default 1.5)"},)J"
              R"J("loud":{"type":"boolean"},)J"
              R"J("tags":{"type":"array","items":{"type":"string","enum":["red","blue"]},"description":"Tags"},)J"
              R"J("quiet_name":{"type":"string"},"query":{"type":"string"},)J"
              R"J("more":{"type":"array","items":{"type":"string"}},"rest":{"type":"array","items":{"type":"string"}}})J");
    EXPECT_FALSE(declaration.contains("annotations"));
}

TEST(CommandTools, CallsBecomeCommandLinesOrRefusals) {
    // An empty `refusal` means that the call must be accepted, and only then are `words` compared.
    struct Case {
        std::string arguments;
        std::vector<std::string> words;
        std::string refusal;
    };
    // Words follow the declared order, options before positionals, whatever the order in the JSON:
    // `query` before `limit` still gives `--limit=5 stone`. Numbers and booleans become text, so
    // the tags 1, "x" and true are passed on, though only red and blue are listed; the value list
    // is not enforced at this stage. A false flag, an empty list, `confirm` and the hidden
    // `secret` add no word, and arguments that are not an object count as none.
    std::vector<Case> const cases = {
        {R"J({"query":"stone","limit":5})J", {"a", "b", "--limit=5", "stone"}, ""},
        {R"J({"more":["x","y"],"query":"q","tags":[1,"x",true],"loud":true,"confirm":true,"secret":"s"})J",
         {"a", "b", "--loud", "--tags=1", "--tags=x", "--tags=true", "q", "x", "y"}, ""},
        {R"J({"rest":["--all","-x"],"quiet_name":"-v","loud":false,"ratio":2.5,"offset":-1})J",
         {"a", "b", "--offset=-1", "--ratio=2.5", "--quiet=-v", "--", "--all", "-x"}, ""},
        {R"J({"tags":[]})J", {"a", "b"}, ""},
        {R"J([1,2])J", {"a", "b"}, ""},
        {R"J({"loud":"yes"})J", {}, "loud is true or false"},
        {R"J({"loud":[true]})J", {}, "loud is true or false"},
        {R"({"limit":{"n":1}})", {}, R"({"n":1} is not a value)"},
        {R"J({"tags":[null]})J", {}, "null is not a value"},
        // Before the "--" that the words of `rest` follow, a value beginning with "-"
        // would read as an option.
        {R"({"query":"--instance=other"})", {}, R"(query: a value beginning with "-" isn't taken here)"},
        {R"J({"query":"vm\u0000-not-vm"})J", {}, "The argument query holds a NUL character, which no command takes: give its text without it."},
        {R"J({"tags":["red","x\u0000"]})J", {}, "The argument tags holds a NUL character, which no command takes: give its text without it."},
        {R"J({"rest":["a"],"other\u0000":"\u0000"})J", {}, R"(The argument "other\u0000" holds a NUL character, which no command takes: give its text without it.)"},
    };
    auto tool = made_tool();
    for (auto const& c : cases) {
        SCOPED_TRACE(c.arguments);
        auto line = cli_tool_command_line(tool, Json::parse(c.arguments));
        EXPECT_EQ(line.refusal.value_or(""), c.refusal);
        if (c.refusal.empty()) {
            EXPECT_EQ(line.words, c.words);
        }
    }
    // Changed only after the table, whose cases mostly leave `limit` out. A null counts as not
    // given, so the refusal is the one for a missing value and not "null is not a value".
    tool.command.args.front().is_required = true;
    EXPECT_EQ(cli_tool_command_line(tool, Json::parse(R"J({"limit":null})J")).refusal, "limit is required");

    auto tools = tools_from_cli();
    auto const* delete_world = find_tool(tools, "worlds_delete");
    // Only the JSON value true confirms: a missing `confirm`, false and the text "true" are all
    // refused with the same words.
    for (auto const* arguments : {R"J({"world":"w"})J", R"J({"world":"w","confirm":false})J",
                                  R"J({"world":"w","confirm":"true"})J"}) {
        EXPECT_EQ(cli_tool_command_line(*delete_world, Json::parse(arguments)).refusal,
                  "worlds_delete cannot be undone: ask the player, then call it with confirm: true");
    }
    // `confirm` is used up by the check and is not passed on to the command.
    EXPECT_EQ(cli_tool_command_line(*delete_world, Json::parse(R"J({"world":"w","confirm":true})J")).words,
              (std::vector<std::string>{"worlds", "delete", "w"}));
}

// A value that begins with "-" reaches its command as the value it is, never as an
// option: a positional one after "--", an option's joined to it. The real parser reads
// each call's command line back.
TEST(CommandTools, ValuesBeginningWithAHyphenStayValues) {
    auto tools = tools_from_cli();
    auto root = cli_command();
    struct Case {
        std::string_view tool;
        std::string arguments;
        std::vector<std::string> words;
        std::vector<std::pair<std::string, std::string>> values;
    };
    // One positional beginning with "-" puts the "--" before all positionals: "accent" follows it
    // too in the first row, and with "30" no "--" is added. Options must come before it, since
    // after "--" their words would read as positionals. This works because these commands give
    // "--" no meaning of their own, unlike `made_tool`, whose `rest` needs it and whose `query` is
    // therefore refused.
    std::vector<Case> const cases = {
        {"settings", R"({"key":"accent","value":"-30"})", {"settings", "--", "accent", "-30"},
         {{"key", "accent"}, {"value", "-30"}}},
        {"settings", R"({"key":"accent","value":"30"})", {"settings", "accent", "30"}, {{"value", "30"}}},
        {"worlds_delete", R"({"world":"--instance=other","confirm":true})", {"worlds", "delete", "--", "--instance=other"},
         {{"world", "--instance=other"}}},
        {"worlds_delete", R"({"world":"-w","instance":"--help","confirm":true})",
         {"worlds", "delete", "--instance=--help", "--", "-w"}, {{"world", "-w"}, {"instance", "--help"}}},
        {"game_args", R"({"args":"--server-thread","confirm":true})", {"game-args", "--", "--server-thread"},
         {{"args", "--server-thread"}}},
        {"multiplayer_add", R"({"address":"-x","name":"--json"})", {"multiplayer", "add", "--name=--json", "--", "-x"},
         {{"address", "-x"}, {"name", "--json"}}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.arguments);
        auto const* tool = find_tool(tools, c.tool);
        ASSERT_TRUE(tool);
        auto line = cli_tool_command_line(*tool, Json::parse(c.arguments));
        ASSERT_FALSE(line.refusal) << *line.refusal;
        EXPECT_EQ(line.words, c.words);
        auto parsed = parse_command_line(root, line.words);
        ASSERT_EQ(parsed.kind, ParseKind::Parsed) << parsed.text;
        // The parser nests its matches, one level for each command word: one step down for
        // `settings`, two for `worlds delete`. The values asked for below belong to the innermost
        // command.
        ArgMatches const* matches = &parsed.matches;
        for (std::size_t depth = 0; depth < tool->path.size(); ++depth) {
            matches = matches->subcommand.get();
        }
        for (auto const& [id, value] : c.values) {
            auto const* matched = matches->find(id);
            ASSERT_TRUE(matched && matched->given) << id;
            // Compared as a list of exactly one value, so a text that was split, cut or joined
            // with a neighbour fails.
            EXPECT_EQ(matched->values, std::vector<std::string>{value}) << id;
        }
        // Nothing the agent wrote turned on the global --json or any other switch.
        auto const* json = parsed.matches.find("json");
        // `json` is looked up at the top level, where the global switch is matched. The row that
        // names a server "--json" is the one that would turn it on if the value were not joined to
        // `--name=`.
        EXPECT_FALSE(json && json->flag);
    }
}

// An export replaces what stands at its path only with `confirm`, which stands in for
// its --replace; the flag under its own name is not offered, so it does nothing.
TEST(CommandTools, AnExportReplacesOnlyWithConfirm) {
    TempRoot root;
    // `taken` is written to disk and `free` is only a path with nothing at it. The refusal depends
    // on what stands there when the command line is built, so both have to be under the test's own
    // folder.
    auto taken = root.write("taken.zip", "mine").string();
    auto free = (root.path() / "free.zip").string();
    auto tools = tools_from_cli();
    auto const* export_tool = find_tool(tools, "instance_export");
    ASSERT_TRUE(export_tool);
    auto declared = cli_tool_description(*export_tool)["inputSchema"];
    EXPECT_FALSE(declared["properties"].contains("replace"));
    EXPECT_EQ(declared["properties"]["confirm"].dump(),
              R"J({"type":"boolean","description":"true once the player agreed to replace what is at out: it cannot be undone"})J");
    // Unlike `worlds_delete`, `confirm` is offered but not required: it is needed only when
    // something already stands at `out`, which the schema cannot know.
    EXPECT_EQ(declared["required"], Json::array());
    struct Case {
        Json arguments;
        std::vector<std::string> words;
        std::string refusal;
    };
    // The same call passes for `free` and is refused for `taken`. `replace: true` changes neither
    // result, while `confirm: true` adds `--replace` after the other words. Only command lines are
    // built here, no export runs, so `taken` still stands there for the later rows.
    Case const cases[] = {
        {{{"out", free}}, {"instance", "export", "--out=" + free}, ""},
        {{{"out", free}, {"replace", true}}, {"instance", "export", "--out=" + free}, ""},
        {{{"out", taken}}, {}, taken + " already exists: ask the player, then call instance_export with confirm: true to replace it."},
        {{{"out", taken}, {"replace", true}, {"confirm", false}}, {},
         taken + " already exists: ask the player, then call instance_export with confirm: true to replace it."},
        {{{"out", taken}, {"confirm", true}}, {"instance", "export", "--out=" + taken, "--replace"}, ""},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.arguments.dump());
        auto line = cli_tool_command_line(*export_tool, c.arguments);
        EXPECT_EQ(line.refusal.value_or(""), c.refusal);
        if (c.refusal.empty()) {
            EXPECT_EQ(line.words, c.words);
        }
    }
}

TEST(OwnTools, DeclaresTheSevenToolsAndReadsArgumentsStrictly) {
    // The tools are read by position below, so their order is part of what this test holds; a tool
    // inserted among them shifts the indexes.
    auto tools = own_tools();
    ASSERT_EQ(tools.size(), 7u);
    EXPECT_EQ(tools[0]["inputSchema"]["properties"]["version"], tools[1]["inputSchema"]["properties"]["version"]);
    EXPECT_EQ(tools[2]["inputSchema"].dump(),
              R"J({"type":"object","properties":{"command":{"type":"string"}},"required":["command"]})J");
    EXPECT_EQ(tools[3]["inputSchema"]["properties"]["lines"].dump(),
              R"J({"type":"integer","minimum":1,"maximum":2000,"description":"How many lines (default 50)."})J");
    EXPECT_EQ(tools[6]["inputSchema"].dump(), R"J({"type":"object","properties":{}})J");

    // One key for each kind of value. These readers do not convert, unlike the command tools,
    // which turn 5 into "5": a number is no text, a negative or fractional number is no number,
    // and an empty text counts as not given.
    auto arguments = Json::parse(R"J({"s":"x","e":"","n":5,"neg":-1,"f":2.5,"t":true,"st":"true","one":1})J");
    EXPECT_EQ(text_arg(arguments, "s"), "x");
    EXPECT_EQ(text_arg(arguments, "e"), std::nullopt);
    EXPECT_EQ(text_arg(arguments, "n"), std::nullopt);
    EXPECT_EQ(number_arg(arguments, "n"), 5u);
    EXPECT_EQ(number_arg(arguments, "neg"), std::nullopt);
    EXPECT_EQ(number_arg(arguments, "f"), std::nullopt);
    EXPECT_EQ(number_arg(arguments, "s"), std::nullopt);
    EXPECT_TRUE(flag_arg(arguments, "t"));
    // Only the JSON value true sets a flag; the text "true" and the number 1 leave it off and are
    // not reported as errors.
    EXPECT_FALSE(flag_arg(arguments, "st"));
    EXPECT_FALSE(flag_arg(arguments, "one"));
    EXPECT_EQ(text_arg(Json::array({"s"}), "s"), std::nullopt);
}

// Every argument of every command tool, given alone (with the required ones), reaches the
// command line its call becomes, and the real parser takes it back under its id: a tool
// argument can't be dropped on the way to its command, whose runner reads it.
TEST(CommandTools, EveryArgumentReachesItsCommand) {
    auto root = cli_command();
    // Gives a value the parser accepts for the argument's kind. Flags come first, since a flag may
    // list values too. All others are JSON strings, "1" included, because the comparison at the
    // end reads the value back as a string. "v" plus the id differs between arguments, so a value
    // that ends up at the wrong one is noticed.
    auto value_of = [](ArgSpec const& arg) -> Json {
        if (arg.action == Action::Flag) return true;
        if (!arg.possible_values.empty()) return arg.possible_values.back().name;
        if (arg.type == ValueType::U32 || arg.type == ValueType::U64) return "1";
        if (arg.type == ValueType::StorageClear) return "all";
        return "v" + arg.id;
    };
    std::size_t checked = 0;
    for (auto const& tool : tools_from_cli()) {
        // `confirm` is given to every tool, so that no call is refused for want of the player's
        // consent; where a command has no use for it, it adds no word.
        Json required = Json::object({{"confirm", true}});
        for (auto const& arg : tool.command.args) {
            if (arg.is_required) required[arg.id] = value_of(arg);
        }
        for (auto const& arg : tool.command.args) {
            // Hidden arguments are not offered to agents, and `--json` is put on the child's
            // command line by the run itself, before these words.
            if (arg.is_hidden || arg.id == "json") continue;
            SCOPED_TRACE(tool.name + " " + arg.id);
            // A fresh copy each time, so an argument is tested with the required ones and its own
            // needs only, not with those of earlier rounds.
            auto arguments = required;
            arguments[arg.id] = value_of(arg);
            // What it needs, and what that needs in turn.
            for (std::vector<ArgSpec const*> wanting{&arg}; !wanting.empty();) {
                auto const* next = wanting.back();
                wanting.pop_back();
                for (auto const& needed : next->requirements) {
                    // A needed id that is no argument of this command is skipped. One that already
                    // has a value is not queued again, which ends the loop even when two arguments
                    // need each other.
                    auto const* other = tool.command.find_arg(needed);
                    if (other && !arguments.contains(needed)) {
                        arguments[needed] = value_of(*other);
                        wanting.push_back(other);
                    }
                }
            }
            auto line = cli_tool_command_line(tool, arguments);
            ASSERT_FALSE(line.refusal) << *line.refusal;
            auto parsed = parse_command_line(root, line.words);
            ASSERT_EQ(parsed.kind, ParseKind::Parsed) << parsed.text;
            ArgMatches const* matches = &parsed.matches;
            for (std::size_t depth = 0; depth < tool.path.size(); ++depth) {
                ASSERT_TRUE(matches->subcommand);
                matches = matches->subcommand.get();
            }
            auto const* matched = matches->find(arg.id);
            ASSERT_TRUE(matched && matched->given);
            // A flag carries no value to compare, so its switch is checked instead.
            if (arg.action == Action::Flag) {
                EXPECT_TRUE(matched->flag);
            } else {
                EXPECT_EQ(matched->values, std::vector<std::string>{arguments[arg.id].get<std::string>()});
            }
            ++checked;
        }
    }
    // The count rises only after an argument has passed through to the end, so a tree that offered
    // almost nothing could not pass unnoticed.
    EXPECT_GT(checked, 150u);
}

TEST(AgentConfig, WritesEachClientsEntry) {
    // The path holds a space, double quotes and a backslash, the characters that the config
    // formats and the shell treat differently. In both config texts a quote becomes `\"` and a
    // backslash `\\`.
    auto clients = agent_config_text("/opt/my \"tools\"\\varneth launcher");
    ASSERT_EQ(clients.size(), 4u);
    EXPECT_EQ(clients[1].config,
              "[mcp_servers.varneth]\ncommand = \"/opt/my \\\"tools\\\"\\\\varneth launcher\"\nargs = [\"mcp\"]\n");
    EXPECT_EQ(clients[0].config,
              "{\n  \"mcpServers\": {\n    \"varneth\": {\n      \"command\": \"/opt/my \\\"tools\\\"\\\\varneth "
              "launcher\",\n      \"args\": [\n        \"mcp\"\n      ]\n    }\n  }\n}");
    // For the shell, the path goes into single quotes, inside which double quotes and backslashes
    // stay as they are. A single quote cannot stand inside them, so in the next check it closes
    // the quotes, adds `\'` and opens them again. A plain path, as in the last check, is left
    // unquoted.
    EXPECT_EQ(add_command_line(clients[0]),
              "claude mcp add --scope user varneth -- '/opt/my \"tools\"\\varneth launcher' mcp");
    EXPECT_EQ(add_command_line(agent_config_text("/it's/here")[1]), "codex mcp add varneth -- '/it'\\''s/here' mcp");
    // A client without a command for adding a server gives nothing here, and null under `add` in
    // the JSON document.
    EXPECT_EQ(add_command_line(clients[2]), std::nullopt);
    auto document = agent_config_json("/usr/bin/varneth-launcher");
    EXPECT_EQ(document["clients"].size(), 4u);
    EXPECT_EQ(document["clients"][3]["add"], nullptr);
    EXPECT_EQ(document["clients"][0]["add"], "claude mcp add --scope user varneth -- /usr/bin/varneth-launcher mcp");
}

TEST(AgentConfig, TestsAServerAsAClientWould) {
    EXPECT_EQ(test_mcp_server("/nonexistent/varneth-launcher").error(),
              "Could not start /nonexistent/varneth-launcher: No such file or directory");
    testing::TempRoot root;
    testing::StandInPath path(root.path() / "bin");
    struct Case {
        std::string script;
        std::string outcome;
    };
    // The scripts play the server, and `outcome` is the tool count or the error text. Most wait
    // with `cat` for the end of their input, so the caller has to close it before it gets an
    // answer. Lines that are not JSON and the reply with id 1 are passed over; only the number 2
    // as id counts, not the text "2". An empty list is a valid 0. The last script answers only if
    // it was started with `mcp` and the first message names the test client.
    std::vector<Case> const cases = {
        {R"J(cat >/dev/null; echo 'log line'; echo '{"jsonrpc":"2.0","id":1,"result":{}}'; echo '{"jsonrpc":"2.0","id":2,"result":{"tools":[{"name":"a"},{"name":"b"}]}}')J",
         "2"},
        {R"J(cat >/dev/null; echo '{"jsonrpc":"2.0","id":2,"result":{"tools":[]}}')J", "0"},
        {R"J(cat >/dev/null; echo '{"jsonrpc":"2.0","id":2,"error":{"code":-1,"message":"no"}}')J",
         "The MCP server did not list its tools."},
        {R"J(cat >/dev/null; echo '{"jsonrpc":"2.0","id":"2","result":{"tools":[]}}')J",
         "The MCP server did not list its tools."},
        {"cat >/dev/null; echo boom >&2; exit 1", "boom"},
        {R"J(read -r first; [ "$1" = mcp ] && printf '%s' "$first" | grep -q '"clientInfo":{"name":"varneth-launcher-test","version":"1"}' && echo '{"id":2,"result":{"tools":[1]}}')J",
         "1"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.script);
        auto counted = test_mcp_server(path.add("server", c.script));
        // The result holds either a count or an error, so the count is turned into text to share
        // one expected column.
        EXPECT_EQ(counted ? std::to_string(*counted) : counted.error(), c.outcome);
    }
}

}  // namespace
}  // namespace varneth::cli
