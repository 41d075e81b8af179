/*
 * Checks the Rust items that generate_bridge returns for a small game crate written to a temporary
 * directory. Every test builds that crate afresh, sends a table of rows through generate_bridge,
 * and compares either the printed tokens or the code and text of the refusal. Two tests cover rows
 * that reach a struct field, and two cover rows that forward to a function. The expected strings
 * are exact, so a change in token order or in the printer's spacing fails them just as a change in
 * meaning does.
 */
#include "mod_api_gen/patch/bridges.hpp"

#include <gtest/gtest.h>

#include "support/temp_root.hpp"

namespace varneth::mod_api_gen {
namespace {

// The declarations contrast with each other: a struct with a lifetime parameter against one with a
// type parameter, named fields against numbered ones, an inherent impl against a trait impl, and
// `twice` under two `cfg` conditions that exclude each other. `height` has no `pub`, so the field
// tests also reach a private field.
std::string const k_bridge_world =
    "pub struct Chunk<'a> { pub blocks: &'a [u8], height: u32 }\n"
    "pub struct Pair(u8, Vec<u16>);\n"
    "pub struct Unit;\n"
    "pub struct Typed<T> { t: T }\n"
    "mod inner { pub struct Hidden { x: u8 } }\n"
    "pub struct World;\n"
    "impl World {\n"
    "    pub fn spawn(&self, (a, b): (u8, u8), mut c: u16) -> bool { true }\n"
    "    pub fn make(n: u8) -> Self { World }\n"
    "    pub fn sized(&self) -> [u8; Self::N] { todo!() }\n"
    "    const N: usize = 1;\n"
    "    fn generic<T>(&self) {}\n"
    "}\n"
    "impl Iterator for World {\n"
    "    type Item = u8;\n"
    "    fn next(&mut self) -> Option<Self::Item> { None }\n"
    "    fn size_hint(&self) -> (Self::Other, Self::Item::X) { todo!() }\n"
    "}\n"
    "#[cfg(unix)] impl World { fn twice(&self) {} }\n"
    "#[cfg(windows)] impl World { fn twice(&self) {} }\n"
    "impl<'a> Chunk<'a> { fn load(&self) {} }\n"
    "pub fn free() {}\n";

// The sources form a chain in which lib.rs declares `game` and game.rs declares `world`; without
// those lines world.rs would not belong to the crate's module tree. `value()` throws when the
// crate cannot be opened, so a broken fixture stops a test before it asks for a bridge.
GeneratorContext bridge_context(testing::TempRoot& root) {
    root.write("crates/varneth-client/Cargo.toml", "[package]\nname = \"varneth-client\"\n");
    root.write("crates/varneth-client/src/lib.rs", "pub mod game;\n");
    root.write("crates/varneth-client/src/game.rs", "pub mod world;\n");
    root.write("crates/varneth-client/src/game/world.rs", k_bridge_world);
    return open_game_source(root.path()).value();
}

// The package `varneth-client` appears here with an underscore, as Rust spells a crate name in
// paths.
std::string const k_module = "varneth_client::game::world";

TEST(Bridges, FieldBridgesReachAField) {
    testing::TempRoot root;
    auto context = bridge_context(root);
    struct Case {
        std::string kind, target, member, printed;
    };
    // Stops right after the trait name, so each row's text goes on either with the generics or
    // with the opening brace.
    std::string const head = "# [doc (hidden)] # [allow (non_camel_case_types)] pub trait __Fnr_Bridge_b";
    // The getter adds its own reference to the field's type: `blocks` is already `&'a [u8]`, so
    // the result is `& &'a [u8]`. That type names `'a`, which is why the trait has to declare the
    // lifetime as well as the impl. `Pair` has no lifetime and its trait gets no angle brackets.
    std::vector<Case> const cases{
        {"GET", "Chunk", "blocks",
         head + " < 'a > { fn b (& self) -> & & 'a [u8] ; } impl < 'a > __Fnr_Bridge_b < 'a > for Chunk < 'a > { fn b (& "
                "self) -> & & 'a [u8] { & self . blocks } }"},
        {"GET_MUT", "Pair", "1",
         head + " { fn b (& mut self) -> & mut Vec < u16 > ; } impl __Fnr_Bridge_b for Pair { fn b (& mut self) -> & "
                "mut Vec < u16 > { & mut self . 1 } }"},
        {"SET", "Chunk", "height",
         head + " < 'a > { fn b (& mut self , value : u32) ; } impl < 'a > __Fnr_Bridge_b < 'a > for Chunk < 'a > { fn b "
                "(& mut self , value : u32) { self . height = value ; } }"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.kind);
        // ASSERT_TRUE leaves the whole test on a refusal, since the lines after it dereference the
        // result; rows further down are then not run.
        auto items = generate_bridge(context, {"demo:b", "b", c.kind, k_module + "::" + c.target, c.member});
        ASSERT_TRUE(items) << items.error().why;
        EXPECT_EQ(items->module, k_module);
        EXPECT_EQ(items->trait_name, "__Fnr_Bridge_b");
        EXPECT_EQ(rust_syntax::print(items->items), c.printed);
    }
}

TEST(Bridges, FieldBridgeRefusals) {
    testing::TempRoot root;
    auto context = bridge_context(root);
    struct Case {
        std::string kind, target;
        std::optional<std::string> member;
        std::string why;
    };
    // All these refusals share one code, so only the text tells them apart. `Hidden` is missing
    // because the lookup does not search inside `inner`; `Pair` has fields 0 and 1, so 2 is the
    // first number past the end; `+1` is turned down as a token before any field is sought. Kinds
    // are case-sensitive, and an empty kind leaves the message ending in a space.
    std::vector<Case> const cases{
        {"GET", "Chunk", "blocks", "a field bridge's target is a struct path"},
        {"GET", "varneth_client::game::nowhere::Chunk", "blocks", "no module varneth_client::game::nowhere in the game crate"},
        {"GET", k_module + "::Hidden", "x", "no struct Hidden in " + k_module},
        {"GET", k_module + "::Typed", "t", "Typed is generic over types"},
        {"GET", k_module + "::Chunk", std::nullopt, "a field bridge names its `member`"},
        {"GET", k_module + "::Pair", "x", "Pair has no field x"},
        {"GET", k_module + "::Pair", "2", "Pair has no field 2"},
        {"GET", k_module + "::Unit", "0", "Unit has no field 0"},
        {"GET", k_module + "::Pair", "+1", "expected identifier or integer"},
        {"get", k_module + "::Chunk", "blocks", "unknown bridge kind get"},
        {"", k_module + "::Chunk", "blocks", "unknown bridge kind "},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.target + " " + c.kind);
        auto items = generate_bridge(context, {"demo:b", "b", c.kind, c.target, c.member});
        ASSERT_FALSE(items);
        EXPECT_EQ(items.error().code, MixinCode::BridgeTarget);
        EXPECT_EQ(items.error().why, c.why);
    }
    // An inline module of an indexed one is found.
    EXPECT_TRUE(generate_bridge(context, {"demo:b", "b", "GET", k_module + "::inner::Hidden", "x"}));
}

// Arguments are numbered by position with the receiver counted: `spawn` has `&self` at 0, so its
// patterns `(a, b)` and `mut c` become `__a1` and `__a2`, while `make` has no receiver and starts
// at `__a0`. In the third row the target's longer trait path and its `<u8>` still match `impl
// Iterator for World`, and `Self::Item` is spelled through `Iterator`, because the bridge trait
// has no `Item` of its own.
TEST(Bridges, InvokersForwardToTheGameFunction) {
    testing::TempRoot root;
    auto context = bridge_context(root);
    std::string const head = "# [doc (hidden)] # [allow (non_camel_case_types)] pub trait __Fnr_Bridge_call";
    struct Case {
        std::string target, printed;
    };
    std::vector<Case> const cases{
        {k_module + "::World::spawn",
         head + " { fn call (& self , __a1 : (u8 , u8) , __a2 : u16) -> bool ; } impl __Fnr_Bridge_call for World { "
                "fn call (& self , __a1 : (u8 , u8) , __a2 : u16) -> bool { < World > :: spawn (self , __a1 , __a2) "
                "} }"},
        {k_module + "::World::make",
         head + " { fn call (__a0 : u8) -> Self ; } impl __Fnr_Bridge_call for World { fn call (__a0 : u8) -> "
                "Self { < World > :: make (__a0) } }"},
        {k_module + "::<World as std::iter::Iterator<u8>>::next",
         head + " { fn call (& mut self) -> Option < < World as Iterator > :: Item > ; } impl __Fnr_Bridge_call for "
                "World { fn call (& mut self) -> Option < < World as Iterator > :: Item > { < World as Iterator > :: "
                "next (self) } }"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.target);
        auto items = generate_bridge(context, {"demo:c", "call", "INVOKE", c.target, std::nullopt});
        ASSERT_TRUE(items) << items.error().why;
        EXPECT_EQ(items->module, k_module);
        EXPECT_EQ(rust_syntax::print(items->items), c.printed);
    }
}

TEST(Bridges, InvokerRefusals) {
    testing::TempRoot root;
    auto context = bridge_context(root);
    struct Case {
        std::string target;
        MixinCode code;
        std::string why;
    };
    // A plain path finds inherent functions only and a qualified path finds the named trait's
    // only, so `World::next` and `<World as Iterator>::spawn` are both missing. Neither `cfg` of
    // `twice` is evaluated, which makes the path ambiguous. `Chunk::load` is refused for the
    // impl's lifetime alone, although a field bridge accepts `Chunk<'a>`. `size_hint` names two
    // unusable paths and the message reports the first.
    std::vector<Case> const cases{
        {"spawn", MixinCode::TargetMissing, "not a function path"},
        {"nowhere::game::World::spawn", MixinCode::TargetMissing, "no crate `nowhere` in the game's source"},
        {k_module + "::World::gone", MixinCode::TargetMissing, "no function `gone` in " + k_module + " on World"},
        {k_module + "::gone", MixinCode::TargetMissing, "no function `gone` in " + k_module},
        {k_module + "::World::next", MixinCode::TargetMissing, "no function `next` in " + k_module + " on World"},
        {k_module + "::<World as Iterator>::spawn", MixinCode::TargetMissing,
         "no function `spawn` in " + k_module + " on World"},
        {k_module + "::World::twice", MixinCode::TargetAmbiguous,
         "several functions have this path (a cfg-gated pair, for one)"},
        {k_module + "::free", MixinCode::BridgeTarget, "an invoker's target is a method or associated function of a type"},
        {k_module + "::World::generic", MixinCode::BridgeTarget, "an invoker's type and method are not generic"},
        {k_module + "::Chunk::load", MixinCode::BridgeTarget, "an invoker's type and method are not generic"},
        {k_module + "::World::sized", MixinCode::BridgeTarget,
         "an invoker's signature names `Self::N`, which a bridge cannot name; bridge a function whose signature spells "
         "the type out"},
        {k_module + "::<World as Iterator>::size_hint", MixinCode::BridgeTarget,
         "an invoker's signature names `Self::Other`, which a bridge cannot name; bridge a function whose signature "
         "spells the type out"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.target);
        auto items = generate_bridge(context, {"demo:c", "call", "INVOKE", c.target, std::nullopt});
        ASSERT_FALSE(items);
        EXPECT_EQ(items.error().code, c.code);
        EXPECT_EQ(items.error().why, c.why);
    }
}

}  // namespace
}  // namespace varneth::mod_api_gen
