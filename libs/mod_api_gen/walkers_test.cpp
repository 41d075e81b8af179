#include "mod_api_gen/walkers.hpp"

#include <gtest/gtest.h>

namespace varneth::mod_api_gen {
namespace {

namespace rs = rust_syntax;

rs::Piece function(std::string const& signature) {
    auto piece = rs::parse_item(signature + " {}");
    EXPECT_TRUE(piece) << piece.error();
    return piece.value();
}

TEST(SelfPathWalk, SignatureAlone) {
    struct Case {
        char const* signature;
        bool found;
    };
    Case const cases[] = {
        {"fn f(&self) -> Self", false},
        {"fn f(&self) -> Option<Self::Item>", true},
        {"fn f(x: <Self as Other>::Out)", false},
        {"fn f(x: [u8; self::LEN])", false},
        {"fn f()", false},
        {"fn f(x: [u8; { const fn n() -> usize { Self::LEN } n() }])", true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.signature);
        EXPECT_EQ(signature_names_self_path(function(c.signature).node), c.found);
    }
}

TEST(SelfPathWalk, AfterTraitQualifying) {
    struct Case {
        char const* signature;
        bool found;
    };
    Case const cases[] = {
        {"fn get(&self) -> Self", false},
        {"fn next(&mut self) -> Option<Self::Item>", false},
        {"fn f<T: Into<Self::Item>>(t: T)", false},
        {"fn make() -> impl Fn(Self::A) -> Self::B", false},
        {"fn fill(buf: [u8; Self::LEN])", true},
        {"fn fill(buf: Buffer<{ Self::LEN }>)", true},
        {"fn fill(buf: Buffer<Self::LEN>)", false},
        {"fn fill(buf: [u8; Self::len()])", true},
        {"fn fill(buf: [u8; { let n = Self::LEN; n }])", true},
        {"fn fill(buf: [u8; len!(Self::LEN)])", false},
        {"fn set(#[marker(Self::X)] v: u8)", false},
        {"fn set(#[marker = Self::X] v: u8)", true},
        {"fn set(v: [u8; <Self as Other>::LEN])", false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.signature);
        auto piece = function(c.signature);
        auto rewrites = qualify_self_type_paths(piece.node, {rs::ident("Trait")});
        auto copy = signature_tokens(piece.node, rewrites);
        ASSERT_TRUE(reparse_signature(copy)) << rs::print(copy);
        EXPECT_EQ(signature_names_self_path(copy), c.found) << rs::print(copy);
    }
}

TEST(LifetimeErasure, Table) {
    struct Case {
        char const* type;
        char const* text;
    };
    Case const cases[] = {
        {"&'a mut T", "&'_mutT"},
        {"Foo<'a, T>", "Foo<'_,T>"},
        {"Box<dyn Trait + 'a>", "Box<dynTrait+'_>"},
        {"for<'a> fn(&'a u8)", "for<'_>fn(&'_u8)"},
        {"impl Iterator<Item: 'a>", "implIterator<Item:'_>"},
        {"Vec<u8>", "Vec<u8>"},
        {"[u8; 4]", "[u8;4]"},
        {"Option<Box<dyn Fn(u32) -> bool>>", "Option<Box<dynFn(u32)->bool>>"},
        {"Foo<'static>", "Foo<'_>"},
        {"&T", "&T"},
        {"&'a mut Vec<&'b str>", "&'_mutVec<&'_str>"},
        {"Wrapper<m!('a)>", "Wrapper<m!('a)>"},
        {"<T as Trait<'a>>::Out", "<TasTrait<'_>>::Out"},
        {"[bool; { 'outer: loop { break 'outer 4; } }]", "[bool;{'_:loop{break'_4;}}]"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.type);
        auto piece = rs::parse_type(c.type);
        ASSERT_TRUE(piece) << piece.error();
        EXPECT_EQ(erased_type_text(piece->node), c.text);
        EXPECT_EQ(erased_type_text(piece->node), c.text);  // the type given in is unchanged
    }
}

TEST(LifetimeErasure, KeepsStatic) {
    struct Case {
        char const* type;
        char const* text;
    };
    Case const cases[] = {
        {"&str", "& str"},
        {"&'static str", "& 'static str"},
        {"Cow<'static, str>", "Cow < 'static , str >"},
        {"Box<dyn Error + 'static>", "Box < dyn Error + 'static >"},
        {"Foo<'a, 'b, T>", "Foo < '_ , '_ , T >"},
        {"Foo<'Static, 'statics>", "Foo < '_ , '_ >"},
        {"Box<dyn for<'a> Fn(&'a str) + 'static>", "Box < dyn for < '_ > Fn (& '_ str) + 'static >"},
        {"Option<&'a Vec<&'b str>>", "Option < & '_ Vec < & '_ str > >"},
        {"Box<dyn Fn() + 'a>", "Box < dyn Fn () + '_ >"},
        {"for<'a> fn(&'a str) -> &'a str", "for < '_ > fn (& '_ str) -> & '_ str"},
        {"Foo<'_>", "Foo < '_ >"},
        {"Vec<u8>", "Vec < u8 >"},
        {"Wrapper<m!('a)>", "Wrapper < m ! ('a) >"},
        {"[bool; { 'l: loop { break 'l 4; } }]", "[bool ; { '_ : loop { break '_ 4 ; } }]"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.type);
        auto piece = rs::parse_type(c.type);
        ASSERT_TRUE(piece) << piece.error();
        EXPECT_EQ(rs::print(erase_lifetimes(piece->node)), c.text);
    }
}

TEST(LifetimeRenamer, FirstPairWinsAndEachLifetimeOnce) {
    struct Case {
        std::vector<std::pair<std::string, std::string>> pairs;
        char const* named;
    };
    Case const cases[] = {
        {{{"'a", "'x"}, {"'a", "'y"}}, "fnf<'x,'b:'x>(v:&'xFoo<'b,'_>)->&'staticu8whereT:'x{}"},
        {{{"'a", "'b"}, {"'b", "'c"}}, "fnf<'b,'c:'b>(v:&'bFoo<'c,'_>)->&'staticu8whereT:'b{}"},
        {{}, "fnf<'a,'b:'a>(v:&'aFoo<'b,'_>)->&'staticu8whereT:'a{}"},
    };
    auto item = rs::parse_item("fn f<'a, 'b: 'a>(v: &'a Foo<'b, '_>) -> &'static u8 where T: 'a {}").value();
    for (auto const& c : cases) {
        SCOPED_TRACE(c.named);
        rs::Rewrites rewrites;
        rename_lifetimes(c.pairs, item.node, rewrites);
        EXPECT_EQ(rs::without_spaces(rs::print(rs::tokens_of(item.node, rewrites))), c.named);
    }
}

TEST(FnPointerType, Table) {
    struct Case {
        char const* signature;
        char const* pointer;
    };
    Case const cases[] = {
        {"fn f(&self) -> &str", "for<'__fnr_s> fn(&'__fnr_s Self,) -> &'__fnr_s str"},
        {"fn f<'a>(&'a mut self, x: &'a Pos, y: &Pos) -> Option<&'_ Pos>",
         "for<'__fnr_l0> fn(&'__fnr_l0 mut Self, &'__fnr_l0 Pos, &Pos) -> Option<&'__fnr_l0 Pos>"},
        {"fn f(x: &Pos) -> &Pos", "fn(&Pos) -> &Pos"},
        {"fn f()", "fn()"},
        {"fn f(&self)", "for<'__fnr_s> fn(&'__fnr_s Self,)"},
        {"fn f(&self) -> Box<dyn Fn(&Pos) -> &Pos>", "for<'__fnr_s> fn(&'__fnr_s Self,) -> Box<dyn Fn(&Pos) -> &Pos>"},
        {"fn f<'a, 'b>(&self, x: &'b Pos) -> &'a Pos",
         "for<'__fnr_l0, '__fnr_l1, '__fnr_s> fn(&'__fnr_s Self, &'__fnr_l1 Pos) -> &'__fnr_l0 Pos"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.signature);
        auto piece = function(c.signature);
        EXPECT_EQ(rs::without_spaces(rs::print(fn_pointer_type(piece.node))), rs::without_spaces(c.pointer));
    }
}

TEST(Signatures, ParameterNames) {
    struct Case {
        char const* signature;
        std::vector<std::string> names;
        char const* error;
    };
    Case const cases[] = {
        {"fn f(&self, a: u32, mut b: u16)", {"a", "b"}, ""},
        {"fn f(&self)", {}, ""},
        {"fn f()", {}, ""},
        {"fn f(&self, r#type: u8)", {"r#type"}, ""},
        {"fn f(&self, ref a: u8, b @ 1..=9: u8)", {"a", "b"}, ""},
        {"fn f(&self, (a, b): (u32, u32))", {}, "f: unsupported argument"},
        {"fn f(&self, _: u32)", {}, "f: unsupported argument"},
        {"fn f(a: u8, self: Rc<Self>)", {}, "f: unexpected receiver"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.signature);
        auto piece = function(c.signature);
        auto names = parameter_names("f", piece.node.field("parameters"));
        if (*c.error != '\0') {
            EXPECT_EQ(names.error(), c.error);
        } else {
            EXPECT_EQ(names.value(), c.names);
        }
    }
    auto simple = function("fn g(r#type: u8, b: u16)");
    EXPECT_EQ(typed_parameters(simple.node.field("parameters")).size(), 2u);
    EXPECT_EQ(unraw_ident_text("r#type"), "type");
}

TEST(Signatures, AssociatedItemNamesOfAnImplBlock) {
    auto piece = rs::parse_item(
        "impl Trait for X { const A: bool = true; type B = String; fn c() {} m!(); const A: bool = false; }");
    ASSERT_TRUE(piece) << piece.error();
    EXPECT_EQ(associated_item_names(piece->node), (std::set<std::string>{"A", "B"}));
}

}  // namespace
}  // namespace varneth::mod_api_gen
