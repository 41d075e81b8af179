/*
 * Parses small traits from text, runs them through the block generator and looks for the exact
 * generated lines, then checks the messages of two refusals.
 */
#include "mod_api_gen/equip_host.hpp"

#include <gtest/gtest.h>

#include "rust_syntax/tokens.hpp"

namespace varneth::mod_api_gen {
namespace {

namespace rs = rust_syntax;

// Holds the parsed file next to the methods, so the tree lives as long as the nodes taken from it.
struct Trait {
    rs::SharedFile file;
    std::vector<HostMethod> methods;
};

// Wraps the body in a trait whose own name does not reach the output: the generator takes the
// trait name as a separate argument, `WorldHost` in these tests.
Trait trait_of(std::string const& body) {
    auto file = rs::parse_file("host.rs", "trait EquipHost {" + body + "}").value();
    Trait out{file, {}};
    for (auto const& member : rs::items_of(rs::items_of(file->root()).front().node)) {
        out.methods.push_back({std::string(member.node.field("name").text()), member});
    }
    return out;
}

TEST(EquipmentHost, Blocks) {
    auto empty = trait_of("");
    // With no methods the header and the closing brace are still written, which gives an empty but
    // complete block.
    EXPECT_EQ(equipment_host_block("WorldHost", empty.methods).value(),
              "#[deny(unconditional_recursion)] impl mod_api::prelude::WorldHost for "
              "crate::game::equip_host::EquipHost<'_, '_> {\n}\n");

    auto methods = trait_of("fn set_name(&mut self, name: Text); fn clear(&mut self); "
                            "fn living_alive(&self, living: LivingRef) -> bool; fn tick(&self) -> u64;");
    std::string block = equipment_host_block("WorldHost", methods.methods).value();
    // The spaces in `& mut self` come from the token printer; the body's text comes from the
    // generator's format string.
    EXPECT_NE(block.find("fn set_name (& mut self , name : Text) { let _ = name; panic!(\"mutable access through an "
                         "observation-only equipment Host\") }\n"),
              std::string::npos)
        << block;
    // Without typed parameters the discard text is empty, which leaves two spaces before `panic!`.
    EXPECT_NE(block.find("fn clear (& mut self) {  panic!("), std::string::npos) << block;
    EXPECT_NE(block.find("fn living_alive (& self , living : LivingRef) -> bool { if living.entity()==self.row.entity "
                         "{ mod_api::__private::check_access(\"living_alive\",mod_api::__private::LoadAccess::WorldOnly); "
                         "return self.row.alive; } <Game<'_> as mod_api::prelude::WorldHost>::living_alive(self.game,living) }\n"),
              std::string::npos)
        << block;
    // `tick` is not in the row table and has no arguments, so both the prefix and the argument
    // tail are empty.
    EXPECT_NE(block.find("fn tick (& self) -> u64 {  <Game<'_> as mod_api::prelude::WorldHost>::tick(self.game) }\n"),
              std::string::npos)
        << block;

    struct Case {
        char const* method;
        char const* error;
    };
    // The first case has a receiver and fails while its arguments are named; the second has plain
    // arguments, none at all, and fails for its missing receiver.
    Case const refusals[] = {
        {"fn at(&self, (x, y): (i32, i32));", "at: unsupported argument"},
        {"fn make() -> u8;", "make: a host method without a receiver can't be forwarded"},
    };
    for (auto const& c : refusals) {
        SCOPED_TRACE(c.method);
        auto refused = trait_of(c.method);
        EXPECT_EQ(equipment_host_block("WorldHost", refused.methods).error(), c.error);
    }
}

}  // namespace
}  // namespace varneth::mod_api_gen
