// The layout, lenient JSON, key removal, id and walk helpers of the carry, the writer
// that never leaves its package folder, and the carry report's keys.
#include "port_pack/carry/carried_files.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/files.hpp"
#include "port_pack/carry/carry_report.hpp"
#include "support/temp_root.hpp"

namespace varneth::port_pack::carry {
namespace {

// The tie case shows that old folders must outnumber new ones: one `recipes` file against one
// `recipe` file is not yet the old layout, while two old against one new is. Folder entries (names
// ending in a slash) and files lying straight under `tags` add to neither side.
TEST(CarriedFiles, Layout) {
    struct Case {
        std::string name;
        std::vector<std::string> names;
        bool old_layout;
    } cases[] = {
        {"one of each", {"data/x/recipes/a.json", "data/x/recipe/b.json"}, false},
        {"old wins", {"data/x/recipes/a.json", "data/x/tags/items/b.json", "data/x/recipe/c.json"}, true},
        {"tag files under tags count neither way", {"data/x/tags/a.json", "data/x/tags/blocks/"}, false},
        {"folder entries ignored", {"data/x/recipes/"}, false},
        {"assets ignored", {"assets/x/recipes/a.json"}, false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(uses_old_layout(c.names), c.old_layout);
    }

    // An empty second text stands for no result, since `value_or("")` folds the two together. The
    // `recipes_extra` case pins that a folder is matched by its whole name and not by a prefix,
    // and the `recipes/` case that a folder entry gets no new name.
    std::pair<std::string, std::string> paths[] = {
        {"data/x/recipes/a.json", "data/x/recipe/a.json"},
        {"data/x/tags/blocks/logs.json", "data/x/tags/block/logs.json"},
        {"data/x/recipes/", ""},
        {"data/x/recipes_extra/a.json", ""},
        {"data/x/recipe/a.json", ""},
        {"assets/x/recipes/a.json", ""},
    };
    for (auto const& [name, renamed] : paths) {
        SCOPED_TRACE(name);
        EXPECT_EQ(new_layout_path(name).value_or(""), renamed);
    }
}

// The compact dump is compared, so spacing in the input plays no part. "none" can't be mistaken
// for a parsed value, because a JSON string would be dumped with its quotes. The two deep cases
// fix the nesting limit from both sides: 128 open brackets parse, 129 don't. An unclosed block
// comment swallows the rest of the text, and what stood before it must still parse.
TEST(CarriedFiles, LenientJson) {
    struct Case {
        std::string name;
        std::string bytes;
        std::string parsed;  // compact, or "none"
    } cases[] = {
        {"mark and line comment", "\xEF\xBB\xBF{\"a\": 1} // done", "{\"a\":1}"},
        {"comment marks inside strings kept", "{\"a\": \"//#/*\" # note\n}", "{\"a\":\"//#/*\"}"},
        {"escaped quote in a string", "{\"a\": \"x\\\"//y\" // c\n}", "{\"a\":\"x\\\"//y\"}"},
        {"block comment is a space", "[1/* one */,2]", "[1,2]"},
        {"unclosed block comment", "[1] /* never", "[1]"},
        {"not JSON", "{a}", "none"},
        {"too deep", std::string(129, '[') + std::string(129, ']'), "none"},
        {"deep enough", std::string(128, '[') + std::string(128, ']'), std::string(128, '[') + std::string(128, ']')},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto value = parse_json_lenient(c.bytes);
        EXPECT_EQ(value ? value->dump() : "none", c.parsed);
    }
    // Keys stay in the order b, a, c because the tree is an ordered one, and an empty list or
    // object stays on one line even in pretty form.
    EXPECT_EQ(pretty_json_bytes(Json::parse(R"({"b":[],"a":{},"c":[1]})")),
              "{\n  \"b\": [],\n  \"a\": {},\n  \"c\": [\n    1\n  ]\n}");
}

TEST(CarriedFiles, TreeAndIds) {
    auto object = Json::parse(R"({"a":1,"b":2,"c":3,"d":4})");
    // Removing "b" from a, b, c, d puts the last key "d" into the gap, giving a, d, c rather than
    // a, c, d. Output that must match the tree's order depends on this swap.
    EXPECT_TRUE(remove_key(object, "b"));
    EXPECT_EQ(object.dump(), R"({"a":1,"d":4,"c":3})");
    // "c" is the last key by now, so nothing moves into its place and a, d is left; the absent key
    // "zz" must then change nothing.
    EXPECT_TRUE(remove_key(object, "c"));
    EXPECT_FALSE(remove_key(object, "zz"));
    EXPECT_EQ(object.dump(), R"({"a":1,"d":4})");

    // The old entry "x" is gone afterwards: the two lists replace `values` and aren't added to it.
    // The key keeps its place between `replace` and `z`.
    auto tag = Json::parse(R"({"replace":false,"values":["x"],"z":1})");
    merge_tag_values({Json("a")}, {Json("b")}, tag);
    EXPECT_EQ(tag.dump(), R"({"replace":false,"values":["a","b"],"z":1})");

    EXPECT_EQ(toml_string_literals(std::vector<std::string>{"a", "b\"c"}),
              (std::vector<std::string>{"\"a\"", "\"b\\\"c\""}));
    EXPECT_TRUE(toml_string_literals({}).empty());

    // The limit holds at 64 bytes and fails at 65. An upper-case letter or a dot makes the whole
    // id invalid; it is neither lowered nor replaced, and only the hyphen is converted.
    std::pair<std::string, std::string> ids[] = {
        {"my-mod", "my_mod"}, {"Mymod", "none"}, {"", "none"}, {std::string(64, 'a'), std::string(64, 'a')},
        {std::string(65, 'a'), "none"}, {"a.b", "none"},
    };
    for (auto const& [id, name_space] : ids) {
        SCOPED_TRACE(id);
        EXPECT_EQ(mod_namespace(id).value_or("none"), name_space);
    }

    // Each of the two names is referred to by the other, so there is no root to start from and
    // nothing is reached.
    EXPECT_EQ(reachable_from_roots({{"a", {"b"}}, {"b", {"a"}}}), std::set<std::string>{});
    // Only "root" is referred to by nobody. The walk goes from it to x and y, must end although y
    // points back to x, and leaves out both the root itself and the separate loop.
    EXPECT_EQ(reachable_from_roots({{"root", {"x"}}, {"x", {"y"}}, {"y", {"x"}}, {"loop", {"loop2"}}, {"loop2", {"loop"}}}),
              (std::set<std::string>{"x", "y"}));
}

TEST(CarriedFiles, ContentFiles) {
    std::pair<std::string, std::string> cases[] = {
        {"assets/m/lang/en_us.json", ""},
        {"assets/m/TOOL.EXE", "executable"},
        {"assets/m/lib.so", "executable"},
        {"assets/m/lib.so.1", ""},
        {"assets/m/tool.sh", "executable"},
        {"assets/m/notes.txt", ""},
        {"assets\\m\\x.class", "executable"},
    };
    for (auto const& [path, refused] : cases) {
        SCOPED_TRACE(path);
        // The script case carries an interpreter line as well as its name; the other paths get
        // harmless bytes, so their outcome rests on the name alone. `lib.so.1` passes that way,
        // and `TOOL.EXE` shows that case is ignored.
        auto bytes = path.ends_with("tool.sh") ? "#!/bin/sh\n" : "{}";
        // The message repeats the path as it was given, backslashes included.
        EXPECT_EQ(check_content_file(path, bytes).value_or(""),
                  refused.empty() ? "" : path + ": unsupported executable file in a content mod");
    }
    // The literal is split because "E" is a hex digit: written in one piece, the escape would run
    // on past `7f` and take the letter with it.
    EXPECT_TRUE(check_content_file("a.txt", "\x7f" "ELF"));
    EXPECT_TRUE(check_content_file("a.txt", "MZ"));
    EXPECT_FALSE(check_content_file("a.txt", "#![feature]"));
    EXPECT_FALSE(check_content_file("a.txt", ""));
}

// The package folder doesn't exist when the writer is made, so the first write also proves that
// the root itself gets created.
TEST(CarriedFiles, WriterStaysInsideItsFolder) {
    testing::TempRoot root;
    auto package = root.path() / "pkg";
    RootWriter writer(package);
    ASSERT_TRUE(writer.write_json_file("data/x/recipe", "a", Json::parse(R"({"k":[]})")));
    EXPECT_EQ(base::read_whole_file(package / "data/x/recipe/a.json").value(), "{\n  \"k\": []\n}");
    EXPECT_TRUE(structure_file_exists(package, "x:none") == false);
    ASSERT_TRUE(writer.write_file_creating_dirs("data/x/worldgen/structure/tower.json", "{}"));
    EXPECT_TRUE(structure_file_exists(package, "x:tower"));
    EXPECT_FALSE(structure_file_exists(package, "x:../../../../etc/passwd"));

    // A link planted inside the package leads nowhere: neither as a folder nor a file.
    auto away = root.path() / "away";
    ASSERT_TRUE(base::create_folders(away));
    ASSERT_EQ(::symlink(away.c_str(), (package / "linked").c_str()), 0);
    // The target `away/f` doesn't exist, so a writer that followed this link would create it
    // outside the package.
    ASSERT_EQ(::symlink((away / "f").c_str(), (package / "file.json").c_str()), 0);
    // The third name climbs three levels from `data/x`, out of the package, and would land in the
    // same `away` folder. The others cover a linked folder, a linked file, a colon, a backslash
    // and an absolute path.
    for (std::string name : {"linked/a.json", "file.json", "data/x/../../../away/f", "assets/x/a:b.json",
                             "assets/x/a\\b.json", "/abs"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(writer.write_file_creating_dirs(name, "x"));
    }
    // A refusal alone isn't enough: this shows that no file was made on the far side before the
    // error came back.
    EXPECT_TRUE(std::filesystem::is_empty(away));
}

TEST(CarryReport, Keys) {
    CarryReport empty;
    auto text = write_carry_report(empty).value();
    // Joins the keys in file order, each followed by a space, so the expected text ends in one
    // too. `parsed` is a named variable because `items()` only refers to the value it walks.
    auto keys = [](std::string const& text) {
        std::string joined;
        auto parsed = Json::parse(text);
        for (auto const& [key, value] : parsed.items()) {
            joined += key + " ";
        }
        return joined;
    };
    EXPECT_EQ(keys(text),
              "copied namespaces outside unreadable recipes_upgraded loot_tables_upgraded advancements_upgraded "
              "predicates_upgraded loot_tables_added worldgen recipes_kept recipes_unregistered recipes_off "
              "item_definitions_added oracle blocks differences blocks_unknown items equipment items_unknown "
              "convention_tags worldgen_types convention_biome_tags convention_item_tags ");
    EXPECT_TRUE(text.starts_with("{\n  \"copied\": 0,\n  \"namespaces\": [],\n  \"outside\": [],\n  \"unreadable\": {},"));
    EXPECT_FALSE(text.ends_with("\n"));
    EXPECT_EQ(Json::parse(text)["worldgen_types"].dump(),
              R"({"mapped":0,"block_states":0,"unsupported":{},"rules_lost":{},"processors_dropped":{},)"
              R"("processors_carried":{},"rule_tests_carried":{},"added_to":{},"modifiers_left":{},)"
              R"("biome_modifiers_translated":{}})");

    CarryReport full;
    full.old_layout = true;
    full.folders_renamed = 1;
    full.recipes_old_result = 1;
    full.damage_types_defaulted = {{"b", 1}, {"a", 2}};
    auto parsed = Json::parse(write_carry_report(full).value());
    // The 25 keys an empty report writes plus the four optional ones, all set here.
    EXPECT_EQ(parsed.size(), 29u);
    // 35 characters reach just past "copied " to the first letter of the next key, enough to pin
    // that both optional keys come first.
    EXPECT_EQ(keys(write_carry_report(full).value()).substr(0, 35), "old_layout folders_renamed copied n");
    EXPECT_EQ(parsed["damage_types_defaulted"].dump(), R"({"a":2,"b":1})");
}

}  // namespace
}  // namespace varneth::port_pack::carry
