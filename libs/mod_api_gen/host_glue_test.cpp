/*
 * Checks the glue generator with small Rust sources given as strings. Single declarations go
 * through a helper that wraps them in a trait and takes the method out again, and the generated
 * text is compared whole, so spacing counts. One test writes a vocabulary to a temporary folder
 * and runs the entire generation. The other tables pin down which spellings of a type are
 * recognised.
 */
#include "mod_api_gen/host_glue.hpp"

#include <gtest/gtest.h>

#include "rust_syntax/tokens.hpp"
#include "support/temp_root.hpp"

namespace varneth::mod_api_gen {
namespace {

namespace rs = rust_syntax;

// The method's nodes belong to the tree in `file`, so the two travel together.
struct Method {
    rs::SharedFile file;
    HostMethod method;
};

// A signature without a body needs a trait around it to be valid Rust. Only the first member is
// taken, along with its attributes.
Method method_of(std::string const& declaration) {
    auto file = rs::parse_file("host.rs", "trait WorldHost {" + declaration + "}").value();
    auto members = rs::items_of(rs::items_of(file->root()).front().node);
    return {file, {std::string(members.front().node.field("name").text()), members.front()}};
}

TEST(HostGlue, MethodTexts) {
    struct Case {
        char const* declaration;
        char const* text;  // the whole method text, or the error
        // Tells whether `text` is matched against the error or the generated method.
        bool fails;
    };
    // Without bindings, two spaces stand between the guard and the call; a binding ends in a
    // newline, so a newline and one space stand there instead. `count` and `put` take the same
    // parameter, but the receiver and return type of `put` switch it to `?` and `call_write`.
    Case const cases[] = {
        {"fn f(&self);", "f: expected exactly one access declaration", true},
        {"#[access(WorldOnly)] #[access(WorldOnly)] fn f(&self);", "f: expected exactly one access declaration", true},
        {"#[access(Everything)] fn f(&self);", "f: unknown access level Everything", true},
        {"#[access(WorldOnly)] fn f(&self, (a, b): (u32, u32));", "f: unsupported argument", true},
        {"#[access(WorldOnly)] fn count(&self, stack: &ItemStack) -> Option<u32>;",
         "fn count (& self , stack : & ItemStack) -> Option < u32 > { mod_api::__private::check_access(\"count\", "
         "mod_api::__private::LoadAccess::WorldOnly); let stack = match crate::game::api_values::stack_value(stack) { "
         "Ok(value) => value, Err(_) => return Default::default() };\n Game::count(self, &stack) }\n",
         false},
        {"#[access(WorldOnly)] fn put(&mut self, stack: &ItemStack) -> Result<(), LevelWriteError>;",
         "fn put (& mut self , stack : & ItemStack) -> Result < () , LevelWriteError > { if "
         "!mod_api::__private::access_allowed(\"put\", mod_api::__private::LoadAccess::WorldOnly) { return "
         "Err(LevelWriteError::Unavailable); } let stack = stack.try_into_engine(self.items())?;\n call_write(|| "
         "Game::put(self, &stack)) }\n",
         false},
        {"#[access(Metadata)] #[raw_text] fn say(&self, text: Text);",
         "fn say (& self , text : Text) { mod_api::__private::check_access(\"say\", "
         "mod_api::__private::LoadAccess::Metadata);  Game::say(self, text) }\n",
         false},
        {"#[access(Metadata)] fn say(&self, text: Text);",
         "fn say (& self , text : Text) { mod_api::__private::check_access(\"say\", "
         "mod_api::__private::LoadAccess::Metadata); let text = text.try_into_engine(&())?;\n Game::say(self, text) }\n",
         false},
        {"#[access(Metadata)] #[static_call] fn version() -> u32;",
         "fn version () -> u32 { mod_api::__private::check_access(\"version\", "
         "mod_api::__private::LoadAccess::Metadata);  Game::version() }\n",
         false},
        {"#[access(Metadata)] fn version(&self) -> u32;",
         "fn version (& self) -> u32 { mod_api::__private::check_access(\"version\", "
         "mod_api::__private::LoadAccess::Metadata);  Game::version(self) }\n",
         false},
        {"#[access(ClientSetup)] #[service] fn levels(&self) -> &dyn Levels;",
         "fn levels (& self) -> & dyn Levels { mod_api::__private::check_access(\"levels\", "
         "mod_api::__private::LoadAccess::ClientSetup);  self }\n",
         false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.declaration);
        auto method = method_of(c.declaration);
        auto text = host_method_text(method.method);
        if (c.fails) {
            // Stops the test if a text came out, so the error is read only when there is one.
            ASSERT_FALSE(text);
            EXPECT_EQ(text.error(), c.text);
        } else {
            ASSERT_TRUE(text) << text.error();
            EXPECT_EQ(*text, c.text);
        }
    }
}

TEST(HostGlue, WholeText) {
    testing::TempRoot root;
    // The backend is declared before the host, the reverse of the order expected in the output.
    root.write("crates/varneth-mod-vocab/src/host/world.rs",
               "use mod_api::prelude::*;\n"
               "trait WorldBackend { #[access(WorldOnly)] fn seed(&self) -> u64; }\n"
               "trait WorldHost { #[access(WorldOnly)] fn save_path(&self) -> PathBuf; }\n");
    // `Levels` is a listed service of the `Services` area, so it is accepted but gives no impl
    // block.
    root.write("crates/varneth-mod-vocab/src/host/services.rs", "trait Levels {}\n");
    auto glue = generate_host_glue(root.path(), [](std::string_view) {});
    ASSERT_TRUE(glue) << glue.error();
    // `save_path` brings in the `PathBuf` import. Nothing names `Arc`, so the `Game` import must
    // follow directly.
    EXPECT_TRUE(glue->starts_with("use std :: path :: PathBuf ;\nuse crate :: game :: Game ;\n")) << *glue;
    auto host = glue->find("impl mod_api :: prelude :: WorldHost for Game < '_ >");
    auto backend = glue->find("impl mod_api :: prelude :: WorldBackend for Game < '_ >");
    ASSERT_NE(host, std::string::npos);
    ASSERT_NE(backend, std::string::npos);
    EXPECT_LT(host, backend);
    EXPECT_NE(glue->find("for crate :: game :: equip_host :: EquipHost < '_ , '_ >"), std::string::npos);
    EXPECT_TRUE(rs::parse_file("glue.rs", *glue)) << *glue;
}

TEST(HostGlue, StdImportLines) {
    struct Case {
        char const* source;
        char const* lines;
    };
    // An argument list or a reference around the name doesn't hide it. Full paths need no import,
    // and `Arc::new` is an expression rather than a type.
    Case const cases[] = {
        {"fn f(p: PathBuf) {}", "use std::path::PathBuf;\n"},
        {"fn f(s: Arc<Mutex<u8>>) {}", "use std::sync::Arc;\n"},
        {"fn f(s: Option<Arc<u8>>, p: &PathBuf) {}", "use std::path::PathBuf;\nuse std::sync::Arc;\n"},
        {"fn f(p: std::path::PathBuf, s: std::sync::Arc<u8>) {}", ""},
        {"fn f() { let s = Arc::new(1); }", ""},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.source);
        auto file = rs::parse_file("glue.rs", c.source).value();
        EXPECT_EQ(std_import_lines(file->root()), c.lines);
    }
}

TEST(HostGlue, MentionsType) {
    struct Case {
        char const* type;
        bool text;
    };
    // Leading path segments, nested arguments and arrays still match. Traits after `dyn` or
    // `impl`, longer words and a name that only starts a path don't.
    Case const cases[] = {
        {"Text", true}, {"Option<&api::Text>", true}, {"Vec<(u8, [GuiDraw; 2])>", true},
        {"Box<dyn Text>", false}, {"impl Text", false}, {"Textual", false}, {"Text::Inner", false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.type);
        auto piece = rs::parse_type(c.type).value();
        EXPECT_EQ(mentions_type(piece.node, {"Text", "GuiDraw"}), c.text);
    }
}

}  // namespace
}  // namespace varneth::mod_api_gen
