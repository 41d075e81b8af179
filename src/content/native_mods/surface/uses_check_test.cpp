// The uses check on one small surface: each finding it gives, and none where nothing
// the mod uses changed.
#include "content/native_mods/surface/uses_check.hpp"

#include <gtest/gtest.h>

namespace varneth::native_mods::surface {
namespace {

Surface small_surface() {
    Surface surface;
    Hook hook;
    hook.id = "hook:tick";
    hook.hash = "h1";
    hook.contract.version = 4;
    surface.hooks.push_back(hook);

    Trait trait;
    trait.id = "trait:a::Part";
    trait.hash = "t1";
    trait.paths = {"mod_api::Part"};
    Method method;
    method.id = "method:a::Part::tick";
    method.hash = "m1";
    trait.methods.push_back(method);
    surface.traits.push_back(trait);

    Type block;
    block.id = "type:a::Block";
    block.hash = "b1";
    block.paths = {"mod_api::Block"};
    block.impls = {"Clone"};
    block.fields_hash = "f2";
    block.contract.constructible = false;
    for (auto name : {"x", "y", "z"}) {
        Field field;
        field.id = std::string("type:a::Block.") + name;
        field.hash = "f";
        block.fields.push_back(field);
    }
    block.contract.refs = {"type:a::Holder"};
    surface.types.push_back(block);

    Type holder;
    holder.id = "type:a::Holder";
    holder.hash = "o1";
    holder.contract.constructible = true;
    holder.contract.refs = {"trait:a::Part"};
    surface.types.push_back(holder);

    // A type whose own name holds a dot: its fields are named after the last one.
    Type inner;
    inner.id = "type:a::Outer.Inner";
    inner.hash = "i1";
    inner.contract.constructible = true;
    Field w;
    w.id = "type:a::Outer.Inner.w";
    w.hash = "f";
    inner.fields.push_back(w);
    surface.types.push_back(inner);

    Function handle;
    handle.id = "handle:a::Block::get";
    handle.hash = "g1";
    surface.handles.push_back(handle);
    return surface;
}

TEST(UsesCheck, FindingsOfEachKind) {
    auto surface = small_surface();
    Entry same{.id = "hook:tick", .hash = "h1"};
    struct Case {
        std::string name;
        Entry entry;
        std::vector<UseDrift> expected;
    };
    std::vector<Case> cases{
        {"unchanged", same, {}},
        {"hook version", {.id = "hook:tick", .hash = "h1", .version = 3}, {{"hook:tick", VersionChanged{4, 3}}}},
        {"gone, whatever it lists",
         {.id = "fn:gone", .hash = "x", .impls = {"Clone"}, .paths = {"a", "b"}},
         {{"fn:gone", Removed{}}}},
        {"changed hash and a path twice",
         {.id = "trait:a::Part", .hash = "t0", .paths = {"mod_api::Old", "mod_api::Old", "mod_api::Part"}},
         {{"trait:a::Part", Changed{}}, {"trait:a::Part", PathGone{"mod_api::Old"}}}},
        {"a handle's path is never indexed",
         {.id = "handle:a::Block::get", .hash = "g1", .paths = {"mod_api::Block::get"}},
         {{"handle:a::Block::get", PathGone{"mod_api::Block::get"}}}},
        {"base literal",
         {.id = "type:a::Block", .hash = "b1", .impls = {"Clone", "Copy"}, .built = BuiltForm::Base, .built_at = "src/lib.rs:3"},
         {{"type:a::Block", NoLongerImplements{"Copy"}}, {"type:a::Block", NoLiteral{"src/lib.rs:3"}}}},
        {"full literal without fields hash",
         {.id = "type:a::Block", .hash = "b1", .built = BuiltForm::Full, .fields = {"x"}},
         {{"type:a::Block", FieldsChanged{{"y", "z"}, std::nullopt}}, {"type:a::Block", NoLiteral{}}}},
        {"full literal seeing every field",
         {.id = "type:a::Block", .hash = "b1", .built = BuiltForm::Full, .fields_hash = "f1", .fields = {"x", "y", "z"}},
         {{"type:a::Block", FieldsChanged{{}, std::nullopt}}, {"type:a::Block", NoLiteral{}}}},
        {"a field named after the last dot",
         {.id = "type:a::Outer.Inner", .hash = "i1", .built = BuiltForm::Full, .fields_hash = "f0"},
         {{"type:a::Outer.Inner", FieldsChanged{{"w"}, std::nullopt}}}},
        {"reached through another type", {.id = "method:a::Part::tick", .hash = "m1", .reached_from = {"type:a::Block"}}, {}},
        {"reached from nothing that leads there",
         {.id = "method:a::Part::tick", .hash = "m1", .reached_from = {"hook:tick", "type:gone"}},
         {{"method:a::Part::tick", NoLongerIncluded{"hook:tick", "trait:a::Part"}},
          {"method:a::Part::tick", NoLongerIncluded{"type:gone", "trait:a::Part"}}}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Entry> entries{c.entry};
        auto found = check_uses(entries, surface);
        if (c.expected.empty()) {
            EXPECT_FALSE(found);
        } else {
            ASSERT_TRUE(found);
            EXPECT_EQ(*found, c.expected);
        }
    }
    EXPECT_FALSE(check_uses({}, surface));
}

TEST(UsesCheck, FindingsSortByItemThenKind) {
    auto surface = small_surface();
    std::vector<Entry> entries{{.id = "type:a::Block", .hash = "b0", .paths = {"x"}}, {.id = "fn:gone", .hash = "x"}};
    auto found = check_uses(entries, surface);
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, (std::vector<UseDrift>{{"fn:gone", Removed{}},
                                             {"type:a::Block", Changed{}},
                                             {"type:a::Block", PathGone{"x"}}}));
}

}  // namespace
}  // namespace varneth::native_mods::surface
