/*
 * Pins which names ReferenceCollector gathers from parsed Rust source: one table feeds whole items
 * to walk_item, the other feeds lone types to walk_type. Each row parses its own text, runs a new
 * collector over the tree and compares the public sets paths and type_params as whole sets, so an
 * extra name fails a row just as a missing one does.
 */
#include "mod_api_gen/internals/references.hpp"

#include <gtest/gtest.h>

namespace varneth::mod_api_gen {
namespace {

namespace rs = rust_syntax;

using Names = std::set<std::string>;

TEST(ReferenceCollector, ItemsRecordTheirPathsAndTypeParameters) {
    struct Case {
        std::string item;
        Names paths, type_params;
    };
    // Signatures and bodies follow different rules. `Rc<T>` in a signature gives both the path and
    // T, while in a body only called paths count: `Vec::<Qux>::new()` gives `Vec::new`, and Qux,
    // the type of the `let`, the method call, the nested function and the macro's contents give
    // nothing.
    std::vector<Case> const cases{
        {"fn f<T: Clone>(x: ::std::rc::Rc<T>) -> Option<T> {}", {"::std::rc::Rc", "Option", "T"}, {"T"}},
        {"fn f(x: <T as Iterator>::Item) {}", {"T"}, {}},
        {"fn len(&self) -> Count;", {"Count", "Self"}, {}},
        {"fn boxed(self: Box<Self>) {}", {"Box", "Self"}, {}},
        {"fn f(x: Box<dyn Fn(Qux) -> Bar + Send>) {}", {"Bar", "Box", "Qux", "Send"}, {}},
        {"fn f(x: &dyn ::core::any::Any, y: ::core::any::TypeId) {}", {"::core::any::TypeId"}, {}},
        {"fn f(x: impl Iterator<Item = Foo>) {}", {"Foo"}, {}},
        {"fn f(x: [Foo; LEN]) {}", {"Foo"}, {}},
        {"fn f() { let v: Bar = Vec::<Qux>::new(); tools::run(&v); v.len(); ::std::mem::drop(v); "
         "<T as Default>::default(); fn inner() { hidden(); } m!(skip()); }",
         {"Default::default", "Vec::new", "std::mem::drop", "tools::run"},
         {}},
        {"mod inner { struct S(Foo); }", {}, {}},
        {"struct S<'a, T: Tr<A> = D, const N: usize> where T: Copy, U: X<B> { a: &'a [T; N], b: (m::C, r#E) }",
         {"A", "B", "D", "T", "U", "m::C", "r#E", "usize"},
         {"T"}},
        {"enum E { A(P) = 1, B { q: Q } }", {"P", "Q"}, {}},
        // Every type of a tuple struct or variant, not the first alone.
        {"struct T(u8, String, f32);", {"String", "f32", "u8"}, {}},
        {"struct T(pub A, #[cfg(x)] pub(crate) B, C,);", {"A", "B", "C"}, {}},
        {"enum E { A(P, Q, R), B(S, S) }", {"P", "Q", "R", "S"}, {}},
        {"impl<T> Tr<G> for W<T> where T: 'static { type X = Y; const K: Z = Z::new(); fn m(&self) {} }",
         {"G", "Self", "T", "W", "Y", "Z"},
         {"T"}},
        {"trait Tr: Super<S> { type A: Bound<B>; fn f(&self) -> Self::A; }", {"B", "S", "Self", "Self::A"}, {}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.item);
        auto file = rs::parse_file("item.rs", c.item).value();
        ReferenceCollector collector;
        // Only the first item of the text is walked, so a row can hold just one.
        collector.walk_item(rs::items_of(file->root()).front().node);
        EXPECT_EQ(collector.paths, c.paths);
        EXPECT_EQ(collector.type_params, c.type_params);
    }
}

TEST(ReferenceCollector, TypesAndSeededParameters) {
    struct Case {
        std::string type;
        Names paths;
    };
    std::vector<Case> const cases{
        {"Vec<Foo>", {"Foo", "Vec"}},
        {"for<'a> fn(&'a Qux) -> R", {"Qux", "R"}},
        {"*const (A, [B])", {"A", "B"}},
        {"m::Outer<N>::Inner", {"N", "m::Outer::Inner"}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.type);
        auto piece = rs::parse_type(c.type).value();
        ReferenceCollector collector;
        // Seeded as if an enclosing item had declared T. Walking a type must leave the set as it
        // was, neither adding names such as N nor clearing it.
        collector.type_params = {"T"};
        collector.walk_type(piece.node);
        EXPECT_EQ(collector.paths, c.paths);
        EXPECT_EQ(collector.type_params, Names{"T"});
    }
}

}  // namespace
}  // namespace varneth::mod_api_gen
