// The mixins road's small records: the texts gathered from a row's extra keys, the
// row file the tool reads, and the redirect line of one patched function.
#include "content/native_prebuilt/mixin_records.hpp"

#include <gtest/gtest.h>

namespace varneth::native_prebuilt {
namespace {

namespace toml = base::toml;

// A parse failure is recorded as a test failure, and the caller still gets a table, an empty one.
// The message is streamed only when the expectation fails, so the error isn't read after a good
// parse.
toml::Table table_of(std::string_view text) {
    auto parsed = toml::parse(text);
    EXPECT_TRUE(parsed) << parsed.error().message;
    return parsed ? std::move(*parsed) : toml::Table{};
}

TEST(MixinRecords, TextsOfExtraValuesAtAnyDepth) {
    struct Case {
        std::string toml;
        std::vector<std::string> texts;
    };
    // The last case writes "z" before "a" and still expects "first" before "last", so it proves
    // key order rather than the order of writing. The array case shows that a nested array's text
    // takes its place among its neighbours.
    Case const cases[] = {
        {"v = \"$target_name\"", {" target_name"}},
        {"v = \"\"", {""}},
        {"v = 5", {}},
        {"v = [1, \"a\", [\"b$c\"], true, 1979-05-27]", {"a", "b c"}},
        {"v = { z = \"last\", a = { k = \"first\" }, n = 2.5 }", {"first", "last"}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.toml);
        auto table = table_of(c.toml);
        std::vector<std::string> texts;
        collect_value_strings(table.find("v")->value, texts);
        EXPECT_EQ(texts, c.texts);
    }
}

TEST(MixinRecords, TheToolsRowFileHasTwoRowsInOrderWithSortedKeys) {
    // The extra keys are given out of order on purpose: in the expected text they're sorted in
    // among the row's own keys, with "args" before "helper" and "ordinal" between "odd key" and
    // "target". The "$x" keeps its dollar sign here, unlike in the gathered texts.
    auto extra = table_of("ordinal = 2\nargs = { at = \"$x\", list = [1, 2] }\n\"odd key\" = false\n");
    std::vector<mod_package::manifest::Mixin> rows{
        {"first", "varneth_patched::game::world::spawn", mod_package::manifest::MixinKind::Head, "src/spawn.rs", {}},
        {"second", "varneth_patched::game::world::grow", mod_package::manifest::MixinKind::ModifyArg, "src/grow.rs",
         extra},
    };
    auto text = mixin_document("demo", "1.2.0", "0123456789abcdef0123456789abcdef01234567", {.mixin = rows});
    EXPECT_EQ(text,
              "[compatibility]\nvarneth_revision = \"0123456789abcdef0123456789abcdef01234567\"\n"
              "\n[[injection]]\nhelper = \"src/spawn.rs\"\nid = \"first\"\nkind = \"HEAD\"\n"
              "target = \"varneth_patched::game::world::spawn\"\n"
              "\n[[injection]]\nargs = { at = \"$x\", list = [1, 2] }\nhelper = \"src/grow.rs\"\nid = \"second\"\n"
              "kind = \"MODIFY_ARG\"\n\"odd key\" = false\nordinal = 2\ntarget = \"varneth_patched::game::world::grow\"\n"
              "\n[mod]\nid = \"demo\"\nversion = \"1.2.0\"\n");
    // It reads back as the same rows.
    auto back = table_of(text);
    // These checks are fatal because the last expectation indexes row 1 directly, which needs an
    // array with at least two rows.
    auto const* injection = back.find("injection")->value.as_array();
    ASSERT_NE(injection, nullptr);
    ASSERT_EQ(injection->size(), 2u);
    EXPECT_EQ(*(*injection)[1].as_table()->find("kind")->value.as_string(), "MODIFY_ARG");
}

TEST(MixinRecords, BridgeStateAndModuleRowsGoIntoTheFileInKeyOrder) {
    namespace manifest = mod_package::manifest;
    std::vector<manifest::Forwarded> bridges{{"tick_bridge", table_of("target = \"game::tick\"\nwith = \"src/b.rs\"\n")}};
    std::vector<manifest::Forwarded> states{{"counter", table_of("type = \"u32\"\n")}};
    // The two rows differ in their visibility: without a value the key is left out of the file,
    // and with "pub" it's written as the last key.
    std::vector<manifest::Module> modules{{"extra", "src/extra.rs", "extra", "game::world", std::nullopt},
                                          {"open", "src/open.rs", "open", "game::world", "pub"}};
    // The tables are sorted by name among each other too, so `bridge` comes ahead of
    // `compatibility`, and `state` ends the file although it's given before the modules.
    EXPECT_EQ(mixin_document("demo", "1.2.0", "r1", {.bridge = bridges, .state = states, .module = modules}),
              "[[bridge]]\nid = \"tick_bridge\"\ntarget = \"game::tick\"\nwith = \"src/b.rs\"\n"
              "\n[compatibility]\nvarneth_revision = \"r1\"\n"
              "\n[mod]\nid = \"demo\"\nversion = \"1.2.0\"\n"
              "\n[[module]]\nfile = \"src/extra.rs\"\nid = \"extra\"\nname = \"extra\"\nsource = \"game::world\"\n"
              "\n[[module]]\nfile = \"src/open.rs\"\nid = \"open\"\nname = \"open\"\nsource = \"game::world\"\n"
              "visibility = \"pub\"\n"
              "\n[[state]]\nid = \"counter\"\ntype = \"u32\"\n");
    // A mod without rows has only its compatibility and its id.
    EXPECT_EQ(mixin_document("demo", "1.2.0", "r1", {}),
              "[compatibility]\nvarneth_revision = \"r1\"\n\n[mod]\nid = \"demo\"\nversion = \"1.2.0\"\n");
}

TEST(MixinRecords, RedirectLinesNameEveryOwnerOnce) {
    mod_package::manifest::Mixin on_spawn{"a", "game::spawn", mod_package::manifest::MixinKind::Head, "src/a.rs", {}};
    mod_package::manifest::Mixin on_grow{"b", "game::grow", mod_package::manifest::MixinKind::Head, "src/b.rs", {}};
    // "zeta" has two rows on game::spawn and must appear once, while "beta" targets another
    // function and must not appear at all.
    std::vector<OwnedMixin> rows{{"zeta", &on_spawn}, {"alpha", &on_spawn}, {"zeta", &on_spawn}, {"beta", &on_grow}};
    // "gamma" has no mixin row. It becomes an owner only because its slot fills a loop whose entry
    // is game::spawn, and it's sorted between "alpha" and "zeta".
    std::vector<mod_api_gen::FilledLoop> loops{
        {{"tick", "game::spawn", "run", "Slot", "client"}, {{"gamma", "spin", "", "Spin"}}}};
    mod_api_gen::CopyRecord copy{"game::spawn", "varneth_patched::spawn", "varneth_patched::__fnr_install_spawn()"};
    EXPECT_EQ(redirect_line(copy, rows, loops),
              "(\"game::spawn\", &[\"alpha\", \"gamma\", \"zeta\"], varneth_patched::__fnr_install_spawn())");
    // The owners are unchanged here, so the missing install call alone makes the line vanish.
    copy.install_call.reset();
    EXPECT_EQ(redirect_line(copy, rows, loops), std::nullopt);
    EXPECT_EQ(module_ident("My-Mod_2"), "my_mod_2");
    // Both records have the target "a", so the expected map has one entry with the path of the
    // second.
    std::vector<mod_api_gen::CopyRecord> copies{{"a", "x", std::nullopt}, {"a", "y", std::nullopt}};
    EXPECT_EQ(mirror_path_map(copies), (std::map<std::string, std::string>{{"a", "y"}}));
}

}  // namespace
}  // namespace varneth::native_prebuilt
