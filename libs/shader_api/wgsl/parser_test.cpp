/*
 * Runs the WGSL parser over small source texts and checks the tree, the first error and the
 * nesting limits. A module is built here in up to three ways: parsed whole, parsed on from a
 * finished head, or joined from parts parsed alone; the tests hold these against each other, so
 * ids and byte spans must agree. The last two tests leave the parser aside, setting IdList beside
 * a std::vector and trying the word sets with near misses.
 */
#include "shader_api/wgsl/syntax.hpp"

#include <gtest/gtest.h>

#include "shader_api/wgsl/predeclared.hpp"
#include "shader_api/wgsl/words.hpp"

#include <string>
#include <vector>

namespace varneth::shader_api::wgsl {
namespace {

TEST(WgslParser, ReadsEveryDeclarationAndStatementForm) {
    char const* source = R"(
enable wgpu_ray_query;
diagnostic(off, derivative_uniformity);
alias vec4f_alias = vec4<f32>;
const scale: f32 = 0.5f;
override quality: u32 = 2u;
@id(7) override strength: f32;
struct Frame { @size(16) time: f32, @align(16) tint: vec3<f32>, }
@group(0) @binding(1) var<storage, read_write> counts: array<atomic<u32>>;
var<private> seed: u32 = 0x1Fu;
const_assert scale < 1.0;
fn helper(p: ptr<function, array<vec4<f32>, 4>>) -> f32 { return (*p)[1].x; }
@fragment fn main(@location(0) @interpolate(flat) id: u32) -> @location(0) vec4<f32> {
    var total = 0;
    let swizzled = vec4f_alias(1.0).zyx;
    for (var i = 0; i < 4; i++) { total += i; }
    loop { total--; if total < 0 { break; } continuing { break if total > 10; } }
    while total >= 0 { total -= 2; }
    switch id { case 0u, 1u: { discard; } default { } }
    _ = bitcast<u32>(1.5e3);
    let shifted = (total >> 2) & 3;
    return vec4<f32>(swizzled, 1.0h);
}
)";
    auto module = parse_module(source);
    ASSERT_TRUE(module) << module.error().message;
    EXPECT_EQ(module->directives.size(), 2u);
    // The ten are an alias, a const, two overrides, a struct, two vars, a const_assert and two
    // functions. The nameless const_assert takes a slot too, which puts `main` at index 9.
    EXPECT_EQ(module->decls.size(), 10u);
    EXPECT_EQ(module->decls[9].name, "main");
}

TEST(WgslParser, SyntaxErrorsCarryALabelledSpan) {
    // The start is a byte offset counted from 0. In `fn f() { let x = 1 }` the `1` is byte 17 and
    // the `}` byte 19, so a missing `;` is reported at the token found in its place.
    struct Case {
        std::string source;
        std::string message;
        std::uint32_t start;
    };
    // Byte 23 in the two operator cases is the second operator, where the mix or chain begins; the
    // open comment is reported where it starts, not where the text ends.
    Case const cases[] = {
        {"fn f() { let x = 1 }", "expected `;`, found `}`", 19},
        {"fn f() { let x = a & b | c; }", "mixing bitwise operators needs parentheses", 23},
        {"fn f() { let x = a < b < c; }", "comparisons do not chain; add parentheses", 23},
        {"fn f() { var loop = 1; }", "name `loop` is a reserved keyword", 13},
        {"const x = 12abc;", "invalid numeric literal `12abc`", 10},
        {"fn f() { /* open", "unterminated block comment", 9},
        {"fn f() { let x = 1 $ 2; }", "unexpected character `$`", 19},
        {"var x: i32; enable f16;", "`enable` directives come before every declaration", 12},
        {"fn f() { break if true; }", "`break if` stands only at the end of a `continuing` block", 15},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.source);
        auto module = parse_module(c.source);
        ASSERT_FALSE(module);
        EXPECT_EQ(module.error().message, c.message);
        ASSERT_FALSE(module.error().labels.empty());
        EXPECT_EQ(module.error().labels[0].span.start, c.start);
    }
}

// A module parsed after a head already parsed is the module of the whole text: the
// same declarations and spans, and the same first error.
TEST(WgslParser, ParsingAfterAHeadMatchesTheWholeText) {
    // The head is 54 bytes long and ends between declarations, as parse_module_after requires. An
    // error at byte 19 of the second text must come out at 54 + 19 = 73 both ways, since spans
    // count from the start of the whole source.
    std::string const head = "struct S { a: f32 }\nfn g(s: S) -> f32 { return s.a; }\n";
    auto parsed_head = parse_module(head);
    ASSERT_TRUE(parsed_head);
    std::string const rest[] = {"fn f() -> f32 { return g(S(1.0)) * 2.0; }\nconst c = 3u;\n",
                                "fn f() { let x = 1 }", "var x: i32; enable f16;", "fn f() { /* open"};
    for (auto const& text : rest) {
        SCOPED_TRACE(text);
        auto whole = parse_module(head + text);
        auto after = parse_module_after(*parsed_head, head + text, head.size());
        // Past this line both results hold a module or both hold an error, so testing `whole`
        // alone tells which may be read from either.
        ASSERT_EQ(bool(whole), bool(after));
        if (!whole) {
            EXPECT_EQ(after.error().message, whole.error().message);
            EXPECT_EQ(after.error().labels[0].span.start, whole.error().labels[0].span.start);
            continue;
        }
        ASSERT_EQ(after->decls.size(), whole->decls.size());
        for (std::size_t i = 0; i < whole->decls.size(); ++i) {
            EXPECT_EQ(after->decls[i].name, whole->decls[i].name);
            EXPECT_EQ(after->decls[i].span.start, whole->decls[i].span.start);
            EXPECT_EQ(after->decls[i].span.end, whole->decls[i].span.end);
        }
        EXPECT_EQ(after->exprs.size(), whole->exprs.size());
    }
}

// Texts parsed alone and put after a head are the module of the whole text, node for
// node: ids, spans (the empty ones of nameless declarations kept), templates, switch
// defaults and attributes.
TEST(WgslParser, PartsParsedAloneAppendToTheModuleOfTheWholeText) {
    std::string const head = "enable f16;\nstruct S { a: f32 }\nfn g(s: S) -> f32 { return s.a; }\n";
    std::vector<std::vector<std::string>> const cases = {
        {"fn f() -> f32 { return g(S(1.0)) * 2.0; }\nconst c = 3u;\n"},
        {"const_assert 1 < 2;\n", "@group(0) @binding(1) var<storage, read_write> counts: array<atomic<u32>>;\n",
         "alias v = vec4<f32>;\n@id(3) override k: f32;\n"},
        {"struct T { @size(16) x: f32, @align(16) y: vec3<f32>, };\n",
         "@fragment fn main(@location(0) @interpolate(flat) id: u32) -> @location(0) vec4<f32> {\n"
         "    var total = 0;\n    for (var i = 0; i < 4; i++) { total += i; }\n"
         "    loop { total--; if total < 0 { break; } else { continue; } continuing { break if total > 10; } }\n"
         "    switch id { case 0u, 1u: { discard; } default { } }\n    _ = bitcast<u32>(1.5e3);\n"
         "    let t = array<vec2<f32>, 2>(vec2(1.0), vec2(2.0));\n    return vec4<f32>(f32(total >> 2), t[1], 1.0h);\n}\n",
         "// a comment\n;\nfn h(p: ptr<function, array<vec4<f32>, 4>>) -> f32 { return (*p)[1].x; }\n"},
    };
    auto parsed_head = parse_module(head);
    ASSERT_TRUE(parsed_head);
    for (auto const& parts : cases) {
        std::string whole_text = head;
        Module appended = *parsed_head;
        for (auto const& part : parts) {
            SCOPED_TRACE(part);
            auto alone = parse_module_after(Module{}, part, 0);
            ASSERT_TRUE(alone) << alone.error().message;
            // The offset is the part's first byte in the whole text, so it must be read before the
            // part is added to whole_text; afterwards it would be too large by the part's length.
            append_module(appended, *alone, static_cast<std::uint32_t>(whole_text.size()));
            whole_text += part;
        }
        auto whole = parse_module_after(*parsed_head, whole_text, head.size());
        ASSERT_TRUE(whole) << whole.error().message;
        // The defaulted comparison covers directives, declarations, expressions and statements
        // field by field, so one id or span left unshifted fails here. The size checks below add
        // numbers to a bare false.
        EXPECT_TRUE(appended == *whole);
        EXPECT_EQ(appended.decls.size(), whole->decls.size());
        EXPECT_EQ(appended.exprs.size(), whole->exprs.size());
    }
}

TEST(WgslParser, NestingLimits) {
    // The depth includes the function body's own braces: 2 gives `fn f() {{}}`. So 127 is the
    // deepest allowed and 128 the first refused.
    auto nested_blocks = [](int depth) {
        return "fn f() " + std::string(depth, '{') + std::string(depth, '}');
    };
    EXPECT_TRUE(parse_module(nested_blocks(127)));
    EXPECT_EQ(parse_module(nested_blocks(128)).error().message, "statement nesting is deeper than 127");
    auto nested_parentheses = [](int depth) {
        return "const x = " + std::string(depth, '(') + "1" + std::string(depth, ')') + ";";
    };
    EXPECT_TRUE(parse_module(nested_parentheses(100)));
    EXPECT_EQ(parse_module(nested_parentheses(300)).error().message, "expression nesting is deeper than 255");
    // A flat text can still make a deep tree: `+` groups to the left, so each added ` + 1` puts
    // one more Binary node on top. Unchecked, this chain would reach a height of 100001, more than
    // the 16-bit Expr::depth can hold.
    std::string chain = "const x = 1";
    for (int i = 0; i < 100000; ++i) chain += " + 1";
    EXPECT_EQ(parse_module(chain + ";").error().message, "expression nesting is deeper than 255");
}

// The expressions' id lists hold a few ids in place and more on the heap: each
// operation, across that line, leaves them as it leaves a vector.
TEST(WgslSyntax, IdListsHoldWhatAVectorHolds) {
    std::vector<std::uint32_t> vector;
    IdList list;
    // Also checks a copy that is then moved from, and a list built from the vector. A failed
    // ASSERT leaves only the lambda, so the test itself goes on.
    auto same = [&](char const* after) {
        ASSERT_EQ(std::vector<std::uint32_t>(list.begin(), list.end()), vector) << after;
        IdList copy = list;
        IdList moved = std::move(copy);
        EXPECT_EQ(moved, list) << after;
        EXPECT_EQ(IdList(vector), list) << after;
    };
    // Four ids fit in place; the fifth push doubles the capacity to 8 and moves them to the heap,
    // so the six rounds cover both forms.
    for (std::uint32_t id = 0; id < 6; ++id) {
        list.push_back(id);
        vector.push_back(id);
        same("push_back");
    }
    // Six ids and two more fill the capacity of 8 exactly, so the tail shifts within the same
    // block: 0 40 41 1 2 3 4 5.
    list.insert(list.begin() + 1, {40, 41});
    vector.insert(vector.begin() + 1, {40, 41});
    same("insert");
    // Leaves 3 4 5. Erasing keeps the capacity, so this list stays on the heap while a copy of it
    // fits in place; equality must depend on the ids alone.
    list.erase(list.begin(), list.begin() + 5);
    vector.erase(vector.begin(), vector.begin() + 5);
    same("erase");
    IdList small{7, 8};
    small = list;
    EXPECT_EQ(small, list);
    // Move assignment frees the heap block and brings the list back to holding its ids in place.
    list = IdList{1, 2, 3};
    vector = {1, 2, 3};
    same("assignment");
    // A list that is only the start of another must differ from it. The extra parentheses keep the
    // macro from splitting the braces at their comma.
    EXPECT_NE(list, (IdList{1, 2}));
}

TEST(WgslWords, SetsHoldExactlyTheirWords) {
    // Many words share a start or a length, as the real lists' words do.
    static constexpr std::string_view words[] = {"vec2", "vec2f", "vec3", "mat2x2", "mat2x2f", "f32", "i32",
                                                 "u32", "a", "texture_depth_cube_array"};
    WordSet const set(words);
    for (auto word : words) {
        SCOPED_TRACE(std::string(word));
        EXPECT_TRUE(set.contains(word));
    }
    // Near misses: a bare prefix (`vec`), a letter too many (`f322`), another case (`Vec2`), and
    // the right length with a wrong last letter (`vec2h` beside `vec2f`).
    for (std::string_view other : {"", "vec", "vec2 ", "Vec2", "vec2h", "f3", "f322", "b", "texture_depth_cube"}) {
        SCOPED_TRACE(std::string(other));
        EXPECT_FALSE(set.contains(other));
    }
    EXPECT_TRUE(is_keyword("const_assert"));
    EXPECT_FALSE(is_keyword("Const_assert"));
    EXPECT_TRUE(is_reserved_word("NULL"));
    EXPECT_TRUE(is_predeclared_type("texture_depth_multisampled_2d"));
    EXPECT_FALSE(is_predeclared_type("texture_depth_multisampled"));
    EXPECT_TRUE(is_builtin_function("workgroupUniformLoad"));
    EXPECT_FALSE(is_builtin_function("workgroupuniformload"));
}

}  // namespace
}  // namespace varneth::shader_api::wgsl
