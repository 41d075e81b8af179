/*
 * Checks the rules on single functions first, then runs the walks over small modules written as
 * Rust text. The tally and the candidate list are taken from the same module, so their numbers can
 * be held against each other.
 */
#include "mod_api_gen/eligibility.hpp"

#include <gtest/gtest.h>

namespace varneth::mod_api_gen {
namespace {

namespace rs = rust_syntax;

// Several cases break two rules at once and so pin down which reason comes first; others, such as
// `-> (!)` or the long path to `test`, stand just outside a rule and must stay eligible.
TEST(Eligibility, FunctionReasons) {
    struct Case {
        char const* function;
        char const* reason;  // empty when eligible
    };
    Case const cases[] = {
        {"pub fn f(&self, x: u32) -> u32 { x }", ""},
        {"const async fn f() {}", "const"},
        {"fn f(x: impl Into<u8>) -> ! { loop {} }", "impl Trait"},
        {"async fn f() {}", "async"},
        {"unsafe fn f() {}", "unsafe"},
        {"extern fn f() {}", "extern ABI"},
        {"extern \"C\" fn f() {}", "extern ABI"},
        {"fn f<'a>(x: &'a u8) {}", ""},
        {"fn f<T>(x: T) {}", "function type/const generics"},
        {"fn f<const N: usize>() {}", "function type/const generics"},
        {"fn f() -> (!) { loop {} }", ""},
        {"fn f() -> ! { loop {} }", "never return"},
        {"fn f(self) {}", "by-value/typed receiver"},
        {"fn f(mut self) {}", "by-value/typed receiver"},
        {"fn f(self: &Self) {}", "by-value/typed receiver"},
        {"fn f(&mut self) {}", ""},
        {"fn f(&'a self) {}", ""},
        {"fn f(#[allow(unused)] x: u8) {}", "parameter attributes"},
        {"#[inline] fn f() {}", ""},
        {"#[inline(never)] fn f() {}", ""},
        {"#[inline(always)] fn f() {}", "inline(always)"},
        {"#[core::prelude::v1::test] fn f() {}", ""},
        {"#[test] fn f() {}", "test function"},
        {"#[track_caller] #[cfg(unix)] fn f() {}", "track_caller"},
        {"#[cfg(unix)] unsafe fn f() {}", "unsafe"},
        {"#[cfg_attr(x, inline)] fn f() {}", "conditional function"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.function);
        auto piece = rs::parse_item(c.function);
        ASSERT_TRUE(piece) << piece.error();
        auto reason = function_exclusion_reason(rs::item_of(piece->node));
        EXPECT_EQ(reason ? std::string(*reason) : std::string(), c.reason);
    }
}

// The items hold nodes that point into the tree of file, so both are kept together; with the file
// gone the nodes would dangle.
struct Parsed {
    rs::SharedFile file;
    std::vector<rs::Item> items;
};

Parsed parse(std::string text) {
    auto file = rs::parse_file("m.rs", std::move(text)).value();
    return {file, rs::items_of(file->root())};
}

// The module has twelve functions with bodies. Five are eligible: f, tick and out from the impl
// blocks, free and deep. The two default bodies are tick in Tick and d in the test module.
TEST(Eligibility, WalksOverAModule) {
    auto module = parse(R"(
pub struct Foo;
pub struct Bar<T>(T);
pub trait Tick { fn tick(&self) -> u8 { 0 } type Out; const N: usize; }
impl Foo { pub fn f(&self, x: u32) -> u32 { x } const fn c() {} }
impl<T> Bar<T> { fn g(&self) {} }
#[cfg(test)] impl Foo { fn h(&self) {} }
impl Tick for Foo {
    type Out = u8;
    const N: usize = 1;
    fn tick(&self) -> u8 { 1 }
    fn out(&self) -> Self::Out { 0 }
    unsafe fn fill(&self, b: [u8; Self::N]) {}
}
fn free() {}
#[cfg(test)] mod tests { fn t() {} trait D { fn d() {} } }
mod inner { fn deep() {} }
)");
    CrateIndex index;
    // The index has to be filled before the walks, which use it to judge trait impls.
    index_module(index, "c", module.items);
    std::set<std::string> traits{"Tick"};
    // The context holds references only, so traits and index must outlive it.
    TraitContext context{traits, index};

    ExclusionTally tally;
    tally_exclusion_reasons("c", module.items, context, std::nullopt, tally);
    EXPECT_EQ(tally_json(tally),
              "{\"associated constant signature\":1,\"conditional impl\":1,\"conditional/test module\":1,"
              "\"const\":1,\"eligible\":5,\"impl type/const generics\":1,\"trait default body\":2}");

    std::vector<ReplaceCandidate> candidates;
    collect_replaceable_candidates("c", module.items, context, candidates);
    std::vector<std::string> names;
    for (auto const& candidate : candidates) {
        names.push_back(candidate.module + "::" + std::string(candidate.function.field("name").text()));
    }
    // These are the five counted as eligible, in source order. tick is there once, from the impl,
    // since default bodies aren't collected.
    EXPECT_EQ(names, (std::vector<std::string>{"c::f", "c::tick", "c::out", "c::free", "c::inner::deep"}));
    EXPECT_EQ(candidates[1].trait_name.text(), "Tick");
    EXPECT_EQ(candidates[3].line, 15u);
    EXPECT_EQ(candidates[3].column, 12u);

    std::vector<ReplaceCandidate> none;
    collect_replaceable_candidates("c", {}, context, none);
    ExclusionTally empty;
    tally_exclusion_reasons("c", {}, context, std::nullopt, empty);
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(tally_json(empty), "{}");
}

// b passes in spite of its conditional module and its short marker. f is refused for `const`,
// which ends the walk before never, so marked holds the two records added earlier.
TEST(Eligibility, ReplaceableMarkers) {
    auto module = parse(R"(
#[varneth_mod_api_macros::replaceable] fn a() {}
#[cfg(feature = "x")] mod m { impl S { #[replaceable] fn b(&self) {} } }
#[varneth_mod_api_macros::replaceable] const fn f() {}
#[varneth_mod_api_macros::replaceable] fn never() {}
)");
    std::vector<MarkedFunction> marked;
    auto checked = check_replaceable_markers("k", module.items, marked);
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error(), "#[varneth_mod_api_macros::replaceable] on k::f: const");
    ASSERT_EQ(marked.size(), 2u);
    EXPECT_EQ(marked[0].path, "k::a");
    EXPECT_EQ(marked[1].path, "k::m::S::b");
}

}  // namespace
}  // namespace varneth::mod_api_gen
