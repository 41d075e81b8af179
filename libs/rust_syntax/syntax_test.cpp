/*
 * Feeds short Rust sources to the parser and compares what comes back, mostly as exact strings:
 * error messages, positions, printed tokens, attribute lists and path segments. A source goes
 * through parse_file, one of the small parses or lex; items_of, walk or field then picks nodes
 * from the tree, and print turns them into the text that is compared. Nodes point into their file,
 * so a test holds the file or piece in a local, or finishes with the node inside the expression
 * that parsed it. The last test compares shared pointers instead of text, since there the identity
 * of a tree is the result.
 */
#include "rust_syntax/syntax.hpp"
#include "rust_syntax/tokens.hpp"

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

namespace varneth::rust_syntax {
namespace {

// The checks stop at "column ", so the exact column and token may shift with the grammar while the
// file name, the line and the shape of the message stay fixed.
TEST(RustSyntax, FailedParseNamesPathAndPosition) {
    auto parsed = parse_file("src/lib.rs", "fn f(");
    ASSERT_FALSE(parsed);
    EXPECT_TRUE(parsed.error().starts_with("src/lib.rs: line 1, column ")) << parsed.error();

    // The first line is valid here, so the reported line has to come from the place of the error
    // and not from the start of the file or of the parse.
    auto second = parse_file("a.rs", "fn ok() {}\nfn g() { let = 1; }\n");
    ASSERT_FALSE(second);
    EXPECT_TRUE(second.error().starts_with("a.rs: line 2, column ")) << second.error();
}

TEST(RustSyntax, ItemSpanStartsAtItsDocComment) {
    auto file = parse_file("a.rs", "// plain\n/// Does f.\n#[inline]\nfn f() {}\n").value();
    auto items = items_of(file->root());
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].start(), (Position{2, 0}));
    ASSERT_EQ(items[0].attributes.size(), 2u);
    EXPECT_TRUE(items[0].attributes[0].is_doc_comment());
    EXPECT_EQ(items[0].attributes[1].single_identifier(), "inline");
    // Printing an Item, unlike printing its node, puts the attributes first, and the doc comment
    // appears in its attribute form with the leading space of its text kept.
    EXPECT_EQ(print(items[0]), "# [doc = \" Does f.\"] # [inline] fn f () { }");
}

TEST(RustSyntax, ColumnsCountCharacters) {
    auto file = parse_file("a.rs", "const É: &str = \"ü\"; fn g() {}").value();
    auto items = items_of(file->root());
    ASSERT_EQ(items.size(), 2u);
    // `É` and `ü` take two bytes each in UTF-8, so the second item starts at byte 23 but at
    // character 21. A column taken straight from byte offsets would fail here.
    EXPECT_EQ(items[1].start(), (Position{1, 21}));
}

// What the game's syntax library prints for each source: its signature hashes are
// compared with ours byte for byte.
TEST(RustSyntax, PrinterTable) {
    struct Case {
        char const* source;
        char const* printed;
    };
    struct Group {
        char const* rule;
        std::vector<Case> cases;
    };
    std::vector<Group> const groups = {
        {"parsed: multi-character operators are one token, every other mark stands alone",
         {
             {"fn f<'x>(v: &'x [u8]) -> &'x u8 {}", "fn f < 'x > (v : & 'x [u8]) -> & 'x u8 { }"},
             {"impl<'a> Foo<'a> for &'a str {}", "impl < 'a > Foo < 'a > for & 'a str { }"},
             {"fn f() { Vec::<u8>::new(); }", "fn f () { Vec :: < u8 > :: new () ; }"},
             {"fn f() { str::len::<>; }", "fn f () { str :: len :: < > ; }"},
             {"#![allow(unused)]", "# ! [allow (unused)]"},
             {"#[inline] fn f() {}", "# [inline] fn f () { }"},
             {"type A = &&&str;", "type A = & & & str ;"},
             {"fn f() { a && b; }", "fn f () { a && b ; }"},
             {"fn f() { let r = ..=9; }", "fn f () { let r = ..= 9 ; }"},
             {"fn f() { let r = -1; x?; }", "fn f () { let r = - 1 ; x ? ; }"},
             {"type A = Box<dyn for<'a> Fn(&'a u8)>;", "type A = Box < dyn for < 'a > Fn (& 'a u8) > ;"},
             {"fn f() { let x = &&&y; if let &&z = w {} }", "fn f () { let x = & & & y ; if let & & z = w { } }"},
             {"fn f() { x = ..=9; a += 1; b <<= 2; c >>= 3; d..=e; }",
              "fn f () { x = ..= 9 ; a += 1 ; b <<= 2 ; c >>= 3 ; d ..= e ; }"},
             {"fn f() { let c = || 1; 'a: loop { break 'a; } }", "fn f () { let c = | | 1 ; 'a : loop { break 'a ; } }"},
             {"fn f<T: ?Sized + 'static>(x: <T as Tr>::X) -> *const T {}",
              "fn f < T : ? Sized + 'static > (x : < T as Tr > :: X) -> * const T { }"},
             {"type A = Vec<Vec<u8>>;", "type A = Vec < Vec < u8 > > ;"},
             {"fn r#type() -> ! { std::mem::drop(1) }", "fn r#type () -> ! { std :: mem :: drop (1) }"},
             {"const S: &str = r#\"a \"b\"\"#;", "const S : & str = r#\"a \"b\"\"# ;"},
             {"impl !Tick for X {}", "impl ! Tick for X { }"},
             {"struct S { a: [u8; 4], }", "struct S { a : [u8 ; 4] , }"},
             {"fn f(&'a mut self, _: (u8,), ...) {}", "fn f (& 'a mut self , _ : (u8 ,) , ...) { }"},
             {"auto trait Tick {}", "auto trait Tick { }"},
             {"#[a] pub unsafe auto trait Tick {}", "# [a] pub unsafe auto trait Tick { }"},
         }},
        {"parsed: doc comments are attributes",
         {
             {"//! Top.\n", "# ! [doc = \" Top.\"]"},
             {"/// a \"q\" \\ b\nstruct S;", "# [doc = \" a \\\"q\\\" \\\\ b\"] struct S ;"},
             {"/// d\n#[a] auto trait Tick {}", "# [doc = \" d\"] # [a] auto trait Tick { }"},
         }},
        {"parsed: empty generic parameters and where clauses print nothing",
         {
             {"fn f<>() where {}", "fn f () { }"},
             {"impl<> X {} struct S<>;", "impl X { } struct S ;"},
             {"fn f(v: Vec<>) where T: X {}", "fn f (v : Vec < >) where T : X { }"},
         }},
        {"lexed: a mark directly before another punctuation character is joint",
         {
             {"fn f() { m!(&&&x); }", "fn f () { m ! (&&& x) ; }"},
             {"fn f() { m!(<'a>, &'a T); }", "fn f () { m ! (<'a >, &'a T) ; }"},
             {"fn f() { m!(a+=1, a + = 1); }", "fn f () { m ! (a += 1 , a + = 1) ; }"},
             {"fn f() { m!(#![x] #[y]); }", "fn f () { m ! (#! [x] # [y]) ; }"},
             {"macro_rules! m { ($($x:expr),+ $(,)?) => { $($x;)+ }; }",
              "macro_rules ! m { ($ ($ x : expr) ,+ $ (,) ?) => { $ ($ x ;) + } ; }"},
             {"macro_rules! m { ($($x:expr),*) => {}; ($($y:ident) ; *) => {}; }",
              "macro_rules ! m { ($ ($ x : expr) ,*) => { } ; ($ ($ y : ident) ; *) => { } ; }"},
             {"fn f() { m!(a => b, $x :: y, &&z); }", "fn f () { m ! (a => b , $ x :: y , && z) ; }"},
             {"fn f() { m!(x=>-1); }", "fn f () { m ! (x =>- 1) ; }"},
             {"fn f() { m!(y,'c', 'd'e); }", "fn f () { m ! (y ,'c' , 'd' e) ; }"},
             {"fn f() { m!(a+//c\nb, a+/*c*/b, a+/b); }", "fn f () { m ! (a + b , a + b , a +/ b) ; }"},
             {"fn f() { m!(/// d\nx); }", "fn f () { m ! (# [doc = \" d\"] x) ; }"},
             {"#[cfg(all(unix, feature=\"x\"))] mod t;", "# [cfg (all (unix , feature = \"x\"))] mod t ;"},
             {"#[a(b::c,-1)] #[x=-1] #[y = -1] fn f() {}", "# [a (b :: c ,- 1)] # [x =- 1] # [y = - 1] fn f () { }"},
             {"pub macro m($x:expr) { $x+=1 }", "pub macro m ($ x : expr) { $ x += 1 }"},
             {"pub(crate) macro m { ($x:expr) => { '}' } }", "pub (crate) macro m { ($ x : expr) => { '}' } }"},
             {"fn f() { macro m() {} m!(); }", "fn f () { macro m () { } m ! () ; }"},
             {"pub(in crate::a) macro m { (($x:tt)) => {} }", "pub (in crate :: a) macro m { (($ x : tt)) => { } }"},
         }},
        {"lexed: an associated type binding with generic arguments keeps the source's spacing",
         {
             {"fn f<T: Lending<Item<'x> = &'x [u8]>>() {}", "fn f < T : Lending < Item <'x > = &'x [u8] > > () { }"},
             {"type A = dyn Tr<As<'a, u8> = &&'a u8>;", "type A = dyn Tr < As <'a , u8 > = &&'a u8 > ;"},
             {"fn f<T: Iterator<Item = &'a u8>>() {}", "fn f < T : Iterator < Item = & 'a u8 > > () { }"},
         }},
    };
    for (auto const& group : groups) {
        // The rule and the source are attached to each failure, because all cases share the same
        // few assertions and the line alone would not tell them apart.
        SCOPED_TRACE(group.rule);
        for (auto const& c : group.cases) {
            SCOPED_TRACE(c.source);
            auto file = parse_file("t.rs", c.source);
            ASSERT_TRUE(file) << file.error();
            // The range runs from the root's first child to its last, so sources with several
            // top-level nodes are covered whole. A new case needs at least one such node: front()
            // and back() on an empty vector are undefined.
            EXPECT_EQ(print(tokens_of_range((*file)->root().children().front(), (*file)->root().children().back())),
                      c.printed);
        }
    }
}

// A lifetime directly followed by a quote is a lexing error of the game's syntax library.
TEST(RustSyntax, LifetimeBeforeAQuoteIsRefused) {
    struct Case {
        char const* source;
        char const* error;
    };
    Case const refused[] = {
        {"fn f() { m!('static'a); }", "t.rs: line 1, column 19: unexpected `'`"},
        {"fn f() {\n    m!('ab');\n}", "t.rs: line 2, column 10: unexpected `'`"},
        {"type A<'a> = &'a'b u8;", "t.rs: line 1, column 16: unexpected `'`"},
    };
    for (auto const& c : refused) {
        SCOPED_TRACE(c.source);
        auto file = parse_file("t.rs", c.source);
        ASSERT_FALSE(file);
        EXPECT_EQ(file.error(), c.error);
    }
    // `'a'b` is a character literal followed by a name, `'é'` is one character although two bytes,
    // and a space parts `'a 'b`. Quotes within strings and comments do not count, so a check that
    // scanned the raw text would wrongly refuse the first source.
    for (char const* fine : {"fn f() { m!('a'b, 'a 'b, 'é'); let s = \"'static'a\"; } // 'ab'", "fn f<'a>(x: &'a u8) {}"}) {
        SCOPED_TRACE(fine);
        EXPECT_TRUE(parse_file("t.rs", fine));
    }
    // The refusal holds for lex as well, which takes a bare run of tokens and not a whole file.
    EXPECT_FALSE(lex("'static'a"));
}

// The Piece returned by a small parse owns the synthetic file around its node. In the one-line
// checks it lives until the end of the full expression, long enough for print to read the node;
// `meta` and `list` are locals because their nodes are read in later statements.
TEST(RustSyntax, SmallParses) {
    EXPECT_EQ(print(parse_type("Option<&'a T>").value().node), "Option < & 'a T >");
    EXPECT_EQ(print(parse_path("Vec::<u8>::new").value().node), "Vec :: < u8 > :: new");
    EXPECT_EQ(parse_identifier("r#type").value().node.text(), "r#type");
    // Three ways to fail as an identifier: more than one token, a keyword without `r#`, and the
    // underscore.
    EXPECT_FALSE(parse_identifier("a b"));
    EXPECT_FALSE(parse_identifier("type"));
    EXPECT_FALSE(parse_identifier("_"));
    EXPECT_FALSE(parse_type("Vec<"));
    auto meta = parse_meta("cfg(test)").value();
    EXPECT_EQ(meta.node.kind(), "attribute");
    auto list = parse_meta_list("unix, feature = \"x\", not(test)").value();
    ASSERT_EQ(list.second.size(), 3u);
    EXPECT_EQ(print(list.second[2]), "not (test)");
    auto bad = parse_type("Vec<\nu8");
    ASSERT_FALSE(bad);
    EXPECT_TRUE(bad.error().starts_with("line 2")) << bad.error();
}

// A field that repeats names each of its children, and only them.
TEST(RustSyntax, RepeatedFields) {
    struct Case {
        char const* source;
        std::vector<std::string> types;
    };
    // The second source mixes in a visibility, an attribute and a trailing comma. These are
    // children of the same list, and none of them may be reported under the field name "type".
    Case const cases[] = {
        {"struct T(u8, String, f32);", {"u8", "String", "f32"}},
        {"struct T(pub A, #[x] B, C,);", {"A", "B", "C"}},
        {"enum E { V(Vec<u8>, &'a str) }", {"Vec<u8>", "&'a str"}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.source);
        auto file = parse_file("t.rs", c.source).value();
        // Stays a null node if the walk meets no field list, which the assertion after the walk
        // turns into a clear failure. Each source has a single list, so overwriting it on a later
        // match does not matter.
        Node list;
        walk(file->root(), [&](Node node) {
            if (node.is("ordered_field_declaration_list")) {
                list = node;
            }
            return Descend::Yes;
        });
        ASSERT_TRUE(list);
        std::vector<std::string> named;
        for (Node child : list.children()) {
            // Asks each child for its own field name, so a name that sticks to the children after
            // the first typed one would add commas to the result.
            if (child.field_name() == "type") {
                named.emplace_back(child.text());
            }
        }
        EXPECT_EQ(named, c.types);
    }
}

// The hook answers Yes throughout, so whatever is left out was skipped by the walk itself.
// `Self::X` sits in list arguments and `Self::Z` in a macro's token tree; `Self::Y` is the value
// of a name-value attribute and `Self::W` is ordinary code, so these two are seen, in source
// order.
TEST(RustSyntax, WalkSkipsTokenTreesAndListArguments) {
    auto file = parse_file("a.rs", "#[a(Self::X)] #[b = Self::Y] fn f() { m!(Self::Z); Self::W; }").value();
    std::vector<std::string> seen;
    walk(file->root(), [&](Node node) {
        if (node.is("scoped_identifier")) {
            seen.emplace_back(node.text());
        }
        return Descend::Yes;
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"Self::Y", "Self::W"}));
}

TEST(RustSyntax, PathSegments) {
    struct Case {
        char const* path;
        char const* first;
        std::size_t count;
    };
    // An empty `first` stands for a null node. `a::b::<T>::c` counts 3 because generic arguments
    // are no segment, `::std::x` counts 2 because the leading colons are none either, and `<Self
    // as X>::N` has no first segment but still counts its `N`.
    Case const cases[] = {
        {"Self::LEN", "Self", 2}, {"a::b::<T>::c", "a", 3}, {"<Self as X>::N", "", 1},
        {"x", "x", 1},           {"::std::x", "std", 2},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.path);
        auto piece = parse_path(c.path).value();
        Node first = path_first_segment(piece.node);
        EXPECT_EQ(first ? std::string(first.text()) : std::string(), c.first);
        EXPECT_EQ(path_segment_count(piece.node), c.count);
    }
}

TEST(RustSyntax, StringValues) {
    auto file = parse_file("a.rs", "const A: &str = \"a\\x41\\u{e9}\\n\\\n   b\"; const B: &str = r#\"x\\n\"#;").value();
    auto items = items_of(file->root());
    EXPECT_EQ(string_value(items[0].node.field("value")), "aA\u00e9\nb");
    EXPECT_EQ(string_value(items[1].node.field("value")), "x\\n");
}

// Fixed pieces given to lex print with the spacing of parsed code: `&'a` becomes `& 'a` here,
// where the same characters inside a macro call print as `&'a`.
TEST(RustSyntax, LexesFixedPieces) {
    auto tokens = lex("static __REPLACE: [u8; 2] = [0, 1]; fn f<'a>(x: &'a u8) -> <*mut ()>::X {}").value();
    EXPECT_EQ(print(tokens),
              "static __REPLACE : [u8 ; 2] = [0 , 1] ; fn f < 'a > (x : & 'a u8) -> < * mut () > :: X { }");
}

// Two promises are checked: the exact layout, and that parsing the layout again yields equal
// tokens. Braces open a block indented by four spaces and `;` ends a line, also within a macro's
// braces, while `} else {` stays on one line and brackets stay inline.
TEST(RustSyntax, PrettyPrintReadsBackAsTheSameTokens) {
    std::string source =
        "use a::b; #[deny(x)] impl T for G<'_> { fn f(&self, x: u8) -> u8 { if x > 1 { 2 } else { 3 } } "
        "fn g(&mut self) { let v = [1, 2]; m!{ a; b } } }";
    auto file = parse_file("a.rs", source).value();
    Tokens tokens = tokens_of_range(file->root().children().front(), file->root().children().back());
    std::string pretty = pretty_print(tokens);
    EXPECT_EQ(pretty,
              "use a :: b ;\n# [deny (x)] impl T for G < '_ > {\n    fn f (& self , x : u8) -> u8 {\n        if x > 1 {\n"
              "            2\n        } else {\n            3\n        }\n    }\n    fn g (& mut self) {\n"
              "        let v = [1 , 2] ;\n        m ! {\n            a ;\n            b\n        }\n    }\n}\n");
    auto again = parse_file("b.rs", pretty).value();
    EXPECT_EQ(tokens_of_range(again->root().children().front(), again->root().children().back()), tokens);
}

// Valid Rust that this grammar reads with an ERROR node.
TEST(RustSyntax, GrammarGaps) {
    EXPECT_FALSE(parse_file("gap.rs", "fn f() { let g = x as fn(&_) -> _; }"));
    EXPECT_FALSE(parse_file("gap.rs", "impl Fn(u8) for T {}"));
}

TEST(RustSyntax, RefusalsAndItemEnds) {
    // Refused as the game's syntax version refuses them.
    EXPECT_EQ(parse_file("t.rs", "fn f() -> impl Sized + use<'a> {}").error(), "t.rs: line 1, column 23: unexpected `use`");
    // The column is 5, the first quote, and not 7, the second, unlike `&'a'b` in the test of
    // lifetimes before quotes.
    EXPECT_EQ(parse_file("t.rs", "fn f<'a'b>() {}").error(), "t.rs: line 1, column 5: unexpected `'`");
    // `auto` is an ordinary name in an expression, so it is accepted there, while the next check
    // shows it refused in front of a struct.
    EXPECT_EQ(parse_file("t.rs", "fn f() { auto }").value()->root().text(), "fn f() { auto }");
    EXPECT_EQ(parse_file("t.rs", "auto struct S;").error(), "t.rs: line 1, column 0: unexpected `auto`");
    // A declarative macro item is one item, which no walk enters.
    auto macros = parse_file("t.rs", "#[a] macro m($x:expr) { \"macro n() {}\" } fn f() {}").value();
    auto listed = items_of(macros->root());
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_TRUE(macros->is_macro_item(listed[0].node));
    // The node's text leaves out `#[a]`, which belongs to the Item and shows up when that is
    // printed. The string in the body spells out another macro item, which must not be taken for
    // one: two items are listed, not three.
    EXPECT_EQ(listed[0].node.text(), "macro m($x:expr) { \"macro n() {}\" }");
    EXPECT_EQ(print(listed[0]), "# [a] macro m ($ x : expr) { \"macro n() {}\" }");
    EXPECT_TRUE(is_unparsed_tokens(listed[0].node));
    // A declarative macro without a body is refused.
    EXPECT_FALSE(parse_file("t.rs", "macro m($x:expr);"));
    // `macro` written among a macro's tokens is a token like any other, in a file that
    // holds macro items too.
    for (auto [text, printed] : std::initializer_list<std::pair<char const*, char const*>>{
             {"macro a() {} macro_rules! m { () => { pub macro x {} } }",
              "macro a () { } macro_rules ! m { () => { pub macro x { } } }"},
             {"macro a() {} m!{ macro x(y) {} }", "macro a () { } m ! { macro x (y) { } }"},
             {"#[x(macro y {})] macro a() {}", "# [x (macro y { })] macro a () { }"}}) {
        auto file = parse_file("t.rs", text);
        ASSERT_TRUE(file) << file.error();
        EXPECT_EQ(print((*file)->root()), printed);
    }
    // Each macro item keeps its own tokens however often and in whatever order the file
    // and its items are printed, a broken file's too.
    for (std::string text : {"macro a($x:expr) { $x } macro b { () => {&&x} }", "macro a() { x } macro b { () => {y} } fn"}) {
        // The second source ends in a stray `fn`, which parse_file would refuse, so the tree is
        // taken with its ERROR or MISSING nodes.
        auto file = parse_file_with_errors("t.rs", text);
        auto items = items_of(file->root());
        ASSERT_EQ(items.size(), 2u) << text;
        // The second item is printed first, then the whole file, then the first item. Tokens lexed
        // for macro items are kept with the file under each item's start byte, so this order would
        // expose an entry handed to the wrong item.
        std::string const second = print(items[1]);
        std::string const whole = print(file->root());
        // Cuts off the broken tail. The first source has no " fn", so find returns npos and substr
        // keeps the whole string.
        EXPECT_EQ(print(items[0]) + " " + second, whole.substr(0, whole.find(" fn")));
        // Printing again reads the kept tokens and has to give the same text as the first time.
        EXPECT_EQ(print(file->root()), whole);
        EXPECT_EQ(print(items[1]), second);
        EXPECT_TRUE(second.starts_with("macro b {")) << second;
    }
    // An auto trait's item starts at its attributes, then its `auto`.
    auto traits = parse_file("t.rs", "#[a] auto trait T {} mod m { auto trait U {} }").value();
    auto outer = items_of(traits->root());
    ASSERT_EQ(outer.size(), 2u);
    EXPECT_EQ(print(outer[0]), "# [a] auto trait T { }");
    // items_of is given the module's node here and the body itself further down; both work.
    EXPECT_EQ(print(items_of(outer[1].node)[0]), "auto trait U { }");
    // The grammar leaves `auto` as a stray word before the trait, so item_of, starting from the
    // trait's node alone, has to step back over it to reach `#[a]`, just as the listing does.
    EXPECT_EQ(item_of(outer[0].node).first, outer[0].first);
    // A module's attributes go on with the inner ones at the top of its body; its
    // printed tokens stay as written.
    auto modules = parse_file("t.rs", "#[cfg(a)] mod m {\n    #![allow(x)]\n    //! Top.\n    fn f() {}\n} mod n;").value();
    // The same module is reached by listing the file and by asking for its node directly, and both
    // must gather the same attributes.
    for (auto const& module : {items_of(modules->root())[0], item_of(items_of(modules->root())[0].node)}) {
        std::vector<std::string> printed;
        for (auto const& attribute : module.attributes) printed.push_back(print(attribute.item));
        // One attribute comes from before the module and two from the top of its body, in source
        // order.
        EXPECT_EQ(printed, (std::vector<std::string>{"# [cfg (a)]", "# ! [allow (x)]", "# ! [doc = \" Top.\"]"}));
        // The inner attributes print once, inside the braces; being listed on the item does not
        // move them in front of `mod`.
        EXPECT_EQ(print(module), "# [cfg (a)] mod m { # ! [allow (x)] # ! [doc = \" Top.\"] fn f () { } }");
    }
    // `mod n;` has no body to take inner attributes from, and those of the module before it must
    // not leak over.
    EXPECT_TRUE(items_of(modules->root())[1].attributes.empty());
    // A macro call at item level keeps its `;`.
    auto file = parse_file("t.rs", "mod a { m!(x); }").value();
    auto inner = items_of(items_of(file->root())[0].node.field("body"));
    EXPECT_EQ(print(inner[0]), "m ! (x) ;");
}

TEST(RustSyntax, AParseMemoSharesTreesOfUnchangedFilesWhileItLives) {
    auto parse = [](std::string const& name, std::string const& text) { return parse_file(name, text).value(); };
    auto outside = parse("a.rs", "fn a() {}");
    // Without a memo each call builds a new tree. `outside` is still held at this point, so the
    // second tree cannot land at the same address and compare equal by chance.
    EXPECT_NE(parse("a.rs", "fn a() {}"), outside);
    {
        ParseMemo memo;
        auto first = parse("a.rs", "fn a() {}");
        EXPECT_EQ(parse("a.rs", "fn a() {}"), first);
        // The text is the same but the name differs. Sharing the tree would give messages and
        // name() the wrong file.
        EXPECT_NE(parse("b.rs", "fn a() {}"), first);
        auto edited = parse("a.rs", "fn a() { 1; }");
        EXPECT_NE(edited, first);
        EXPECT_EQ(parse("a.rs", "fn a() { 1; }"), edited);
        // A failed parse neither enters the memo nor drops the tree kept under that name, as the
        // next line shows.
        EXPECT_FALSE(parse_file("a.rs", "fn ("));
        EXPECT_EQ(parse("a.rs", "fn a() { 1; }"), edited);
        {
            ParseMemo inner;
            // The inner memo starts empty and does not look into the outer one, so the same text
            // is parsed anew.
            EXPECT_NE(parse("a.rs", "fn a() { 1; }"), edited);
        }
        // The inner memo's tree went away with it, and the outer memo serves again with the tree
        // it had kept.
        EXPECT_EQ(parse("a.rs", "fn a() { 1; }"), edited);
    }
    // Ending the outermost memo puts back the state before it, so later parses on this thread are
    // not served from it.
    EXPECT_EQ(ParseMemo::current(), nullptr);
}

}  // namespace
}  // namespace varneth::rust_syntax
