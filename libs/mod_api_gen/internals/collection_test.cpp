/*
 * Parses small Rust sources into a one-file builder, runs index_item over the top-level items and
 * compares two results: the recorded entries and the source text after the queued edits. A table
 * covers the kinds of items and conditions, and a separate test covers a run that edits the source
 * but records nothing.
 */
#include "mod_api_gen/internals/collection.hpp"

#include <gtest/gtest.h>

#include "mod_api_gen/internals/edits.hpp"

namespace varneth::mod_api_gen {
namespace {

namespace rs = rust_syntax;

// Holds one builder for one source. index() fills it, so it has to run before entries() or
// rendered() says anything about the items.
struct CollectionRun {
    InternalsBuilder builder;

    explicit CollectionRun(std::string text, bool mark = false, bool widen_only = false) {
        SourceFile file;
        file.path = "w.rs";
        // Parsing comes before the move below; afterwards `text` no longer has a dependable value.
        file.parsed = rs::parse_file("w.rs", text).value();
        file.text = std::move(text);
        builder.files.push_back(std::move(file));
        builder.mark_deprecated = mark;
        builder.widen_only = widen_only;
    }
    void index(bool members) {
        // Position 0 is the sole file in the builder, and `m` is the module path in front of each
        // expected path.
        for (auto const& item : rs::items_of(builder.files[0].parsed->root())) {
            index_item(builder, 0, "m", item, members);
        }
    }
    // "path kind [cfg]: signature", in key order.
    std::vector<std::string> entries() const {
        std::vector<std::string> out;
        // Entries come back sorted by key and not in source order: `tick`, `raw`, `open` are
        // listed as `open`, `raw`, `tick`.
        for (auto const& [key, entry] : builder.entries) {
            out.push_back(entry.path + " " + entry.kind + (entry.cfg.empty() ? "" : " [" + entry.cfg + "]") + ": " +
                          entry.signature);
        }
        return out;
    }
    std::string rendered() const { return render_file_edits(builder.files[0]); }
};

TEST(InternalsCollection, ItemsBecomeEntriesAndArePublic) {
    // Both outputs are checked for the same input because they differ on purpose: signatures drop
    // visibilities and bodies, while the rendered source keeps everything and just gains `pub`.
    struct Case {
        std::string text;
        bool members;
        std::vector<std::string> entries;
        std::string rendered;
    };
    // Some expectations rest on small rules. The tuple struct yields fields 0 and 2, as the
    // test-only field between them keeps its number. Variant fields get entries but no `pub`. Two
    // functions `f` under different conditions stay two entries with the same path. An inner trait
    // inherits the condition of its module.
    std::vector<Case> const cases{
        {"fn tick(world: &mut World) {}\npub(crate) unsafe fn raw() {}\npub fn open() -> u8 { 1 }",
         false,
         {"m::open fn: fn open () -> u8", "m::raw fn: unsafe fn raw ()", "m::tick fn: fn tick (world : & mut World)"},
         "pub fn tick(world: &mut World) {}\npub unsafe fn raw() {}\npub fn open() -> u8 { 1 }"},
        {"const _: () = ();\nconst K: u8 = 1;\nstatic mut S: u8 = 0;\n#[cfg(test)] mod tests { fn t() {} }",
         true,
         {"m::K const: const K : u8", "m::S static: static mut S : u8"},
         "const _: () = ();\npub const K: u8 = 1;\npub static mut S: u8 = 0;\n#[cfg(test)] mod tests { fn t() {} }"},
        {"/// A union.\n#[repr(C)] union U { a: u8 }", false, {"m::U struct: union U { a : u8 }"},
         "/// A union.\n#[repr(C)] pub union U { a: u8 }"},
        {"#[derive(Clone)] #[non_exhaustive] struct S<'a, T: Copy>(pub A, #[cfg(test)] B, #[cfg(unix)] &'a T);",
         true,
         {"m::S struct: # [non_exhaustive] struct S < 'a , T : Copy > (A , # [cfg (unix)] & 'a T) ;",
          "m::S<'_,T>::0 field: A", "m::S<'_,T>::2 field [unix]: & 'a T"},
         "#[derive(Clone)] #[non_exhaustive] pub struct S<'a, T: Copy>(pub A, #[cfg(test)] B, #[cfg(unix)] pub &'a T);"},
        {"enum E { A(u8), #[cfg(test)] T, B { x: X } }", true,
         {"m::E enum: enum E { A (u8) , B { x : X } }", "m::E::A::0 field: u8", "m::E::B::x field: X"},
         "pub enum E { A(u8), #[cfg(test)] T, B { x: X } }"},
        {"struct P { x: u8 }\nimpl P { const C: u8 = 0; fn get(&self) -> u8 { 0 } type Out = u8; }\n"
         "impl Clone for P { fn clone(&self) -> P { P { x: 0 } } }",
         false, {"m::P struct: struct P { x : u8 }"},
         "pub struct P { x: u8 }\nimpl P { const C: u8 = 0; fn get(&self) -> u8 { 0 } type Out = u8; }\n"
         "impl Clone for P { fn clone(&self) -> P { P { x: 0 } } }"},
        {"#[cfg(unix)] impl<T> W<T> where T: Copy { fn get(&self) -> T { todo!() } }", true,
         {"m::W<T>::get method [unix]: impl < T > W < T > where T : Copy { fn get (& self) -> T }"},
         "#[cfg(unix)] impl<T> W<T> where T: Copy { pub fn get(&self) -> T { todo!() } }"},
        {"#[cfg(unix)] fn f() {}\n#[cfg(windows)] fn f() {}", false,
         {"m::f fn [unix]: fn f ()", "m::f fn [windows]: fn f ()"},
         "#[cfg(unix)] pub fn f() {}\n#[cfg(windows)] pub fn f() {}"},
        {"#[cfg(feature = \"gpu\")] mod inner { pub trait T { /// doc\n fn go(&self) { } const N: u8 = 1; } }", true,
         {"m::inner mod [feature = \"gpu\"]: mod inner",
          "m::inner::T trait [feature = \"gpu\"]: trait T { fn go (& self) ; const N : u8 = 1 ; }"},
         "#[cfg(feature = \"gpu\")] pub mod inner { pub trait T { /// doc\n fn go(&self) { } const N: u8 = 1; } }"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        // Marking and widening-only are both off, so the rendered text shows nothing but
        // visibility edits.
        CollectionRun run(c.text);
        run.index(c.members);
        EXPECT_EQ(run.entries(), c.entries);
        EXPECT_EQ(run.rendered(), c.rendered);
    }
}

TEST(InternalsCollection, WideningOnlyStillEditsTheSource) {
    CollectionRun run("///  Chunk storage\nstruct Chunk { cells: u8 }", true, true);
    // The members flag is off, yet `cells` is still edited, because a widening-only run goes
    // through struct fields regardless.
    run.index(false);
    EXPECT_TRUE(run.builder.entries.empty());
    EXPECT_TRUE(run.builder.references.empty());
    // The struct's mark stands before its doc comment while `pub` stands behind it. At `cells`
    // both edits start at the same byte, and the mark has to come first.
    EXPECT_EQ(run.rendered(),
              "#[deprecated(note = \"varneth-internal:struct:m::Chunk\")]\n///  Chunk storage\npub struct Chunk { "
              "#[deprecated(note = \"varneth-internal:field:m::Chunk::cells\")]\npub cells: u8 }");
}

}  // namespace
}  // namespace varneth::mod_api_gen
