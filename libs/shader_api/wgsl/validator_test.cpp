/*
 * Feeds WGSL source to the parser and validator and compares what they return with expected text,
 * with collected facts, or with a second validation of the same source. Fixture files and inline
 * tables go through `check`, which joins parsing and validation, and `located` turns a failure
 * into the "line:column: message" form that the tables spell out. The reuse tests hold no expected
 * text: they cut a source at its declarations, validate it with an already validated head or part,
 * and require the result that the whole module gives without reuse.
 */
#include "shader_api/wgsl/validator.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/wgsl_same_validation.hpp"
#include "support/test_paths.hpp"

namespace varneth::shader_api::wgsl {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps each byte as it stands on disk, so the byte offsets in error spans and the
// newlines counted by `located` agree with the file on every platform.
std::string read_text(fs::path const& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Lists one folder without descending into subfolders. A folder that does not exist makes
// `directory_iterator` throw; one that is empty yields an empty list, which the two `WgslFixtures`
// tests refuse so that they cannot pass without checking anything.
std::vector<fs::path> fixtures(char const* folder) {
    std::vector<fs::path> paths;
    for (auto const& entry : fs::directory_iterator(testing::fixture_folder() / "wgsl" / folder)) {
        paths.push_back(entry.path());
    }
    // Directory order is unspecified, so sorting gives the same sequence of fixtures on each
    // machine and run.
    std::sort(paths.begin(), paths.end());
    return paths;
}

// A fixture picks its capabilities through its file name, so renaming one can change its outcome.
// The prefix `no_capability_` gives the default-constructed set; any other name turns on
// multisampled shading and cube array textures, and `ray_` adds ray queries to these.
Capabilities capabilities_for(std::string const& name) {
    if (name.starts_with("no_capability_")) return {};
    return {.ray_query = name.starts_with("ray_"), .multisampled_shading = true, .cube_array_textures = true};
}

// The failure as "{line}:{column}: {message}", from its first label.
std::string located(std::string const& source, Error const& error) {
    // An error without labels is placed at offset 0 and so reads as 1:1. The offset counts bytes
    // and has to lie within `source`, because the next line advances an iterator by it.
    std::uint32_t offset = error.labels.empty() ? 0 : error.labels[0].span.start;
    std::size_t line = 1 + std::count(source.begin(), source.begin() + offset, '\n');
    // The search starts one byte before the offset, so an error that sits on a newline still
    // belongs to the line which that newline ends. Offset 0 has no byte before it and is handled
    // apart.
    auto line_start = source.rfind('\n', offset == 0 ? 0 : offset - 1);
    // Columns count bytes from 1. In "fn f() {\n  break;\n}\n" the `break` is at offset 11 and the
    // newline before it at 8, so the line starts at 9 and the column is 11 - 9 + 1 = 3, giving
    // "2:3".
    std::size_t column = offset - (line_start == std::string::npos || offset == 0 ? 0 : line_start + 1) + 1;
    return std::to_string(line) + ":" + std::to_string(column) + ": " + error.full_message();
}

// Parse errors and validation errors come back through the same `Error`, so a table row or fixture
// can expect either kind without saying which stage refuses it.
Result<ModuleInfo, Error> check(std::string const& source, Capabilities capabilities) {
    auto module = parse_module(source);
    if (!module) return tl::unexpected(module.error());
    return validate_module(*module, capabilities);
}

TEST(WgslFixtures, ValidModulesParseAndValidate) {
    auto paths = fixtures("valid");
    ASSERT_FALSE(paths.empty());
    for (auto const& path : paths) {
        SCOPED_TRACE(path.filename().string());
        auto source = read_text(path);
        auto info = check(source, capabilities_for(path.filename().string()));
        // The streamed part of a gtest assertion is evaluated only when the assertion fails, so
        // `info.error()` is not touched for a module that validated.
        EXPECT_TRUE(info) << located(source, info.error());
    }
}

TEST(WgslFixtures, InvalidModulesFailWithTheirMessageAndPosition) {
    auto paths = fixtures("invalid");
    ASSERT_FALSE(paths.empty());
    for (auto const& path : paths) {
        SCOPED_TRACE(path.filename().string());
        auto source = read_text(path);
        std::string const marker = "// expect: ";
        ASSERT_TRUE(source.starts_with(marker));
        // Takes the text between the marker and the first newline. The comparison is exact, so a
        // trailing space or carriage return on that line would make the fixture fail.
        auto expected = source.substr(marker.size(), source.find('\n') - marker.size());
        auto info = check(source, capabilities_for(path.filename().string()));
        // This has to be a fatal assertion because the next line reads the error. It also ends the
        // whole test, so fixtures sorted after a wrongly accepted one are not run.
        ASSERT_FALSE(info);
        EXPECT_EQ(located(source, info.error()), expected);
    }
}

// `middle` names no global, samples nothing and has no `discard` of its own, so what is expected
// of it beyond its call can come only from following that call into `leaf`.
TEST(WgslModuleInfo, GlobalsPairsCallsDiscardAndCounts) {
    auto module = parse_module(R"(
@group(0) @binding(0) var t: texture_2d<f32>;
@group(0) @binding(1) var s: sampler;
var<private> seed: u32;
fn leaf(uv: vec2f) -> vec4f { if seed == 0u { discard; } return textureSample(t, s, uv); }
fn middle() -> vec4f { return leaf(vec2f(0.5)); }
fn alone() -> u32 { let seed = 1u; return seed; }
)");
    ASSERT_TRUE(module) << module.error().message;
    auto info = validate_module(*module, {});
    ASSERT_TRUE(info) << info.error().message;
    auto const* middle = info->function("middle");
    ASSERT_NE(middle, nullptr);
    // The names are expected in alphabetical order, not in the order of declaration, which is t,
    // s, seed.
    EXPECT_EQ(middle->globals, (std::vector<std::string>{"s", "seed", "t"}));
    // A pair holds the texture first and the sampler second, by the names of the globals.
    EXPECT_EQ(middle->sampling_pairs, (std::vector<std::pair<std::string, std::string>>{{"t", "s"}}));
    // The list holds user functions: `middle` also constructs a `vec2f`, and that is not expected
    // here.
    EXPECT_EQ(middle->calls, (std::vector<std::string>{"leaf"}));
    EXPECT_TRUE(middle->reaches_discard);
    auto const* leaf = info->function("leaf");
    EXPECT_EQ(leaf->texture_reads, 1u);
    // seed, 0u, ==, t, s, uv, the call: 7 nodes.
    EXPECT_EQ(leaf->expressions, 7u);
    auto const* alone = info->function("alone");
    EXPECT_TRUE(alone->globals.empty());  // the local `seed` hides the global
    EXPECT_FALSE(alone->reaches_discard);
}

// Each constant adds the previous one to itself, so aN is 2 to the power N. Walking both operands
// afresh at each level would take about 2 to the 62 steps for the longest valid chain, so the test
// finishes in reasonable time only if a constant's value is kept after its first evaluation.
TEST(WgslModuleInfo, ConstantsBuiltOfConstantsAreEvaluatedOnce) {
    auto chain = [](int levels) {
        std::string text = "const a0 = 1;\n";
        for (int i = 1; i <= levels; ++i) {
            text += "const a" + std::to_string(i) + " = a" + std::to_string(i - 1) + " + a" + std::to_string(i - 1) + ";\n";
        }
        // Comparing with 0 leaves a bool for `i32()` to convert. Converting the constant itself
        // would fail for long chains, since 2 to the 62 does not fit in an `i32`.
        return text + "fn f() -> i32 { return i32(a" + std::to_string(levels) + " > 0); }\n";
    };
    // Abstract integers are signed 64-bit values: 2 to the 62 still fits, while the 2 to the 63 of
    // the next chain is one more than the largest of them.
    EXPECT_TRUE(check(chain(62), {}));
    auto overflow = check(chain(63), {});
    ASSERT_FALSE(overflow);
    EXPECT_EQ(overflow.error().message, "the constant expression overflows abstract integer");
}

// A module whose declarations stand one on another deeper than the validator walks is
// refused at the first that stands too deep, not left to run out of stack.
TEST(WgslModuleInfo, ChainsOfDeclarationsEndAtTheirLimit) {
    auto chain = [](int length) {
        std::string text = "fn f() -> i32 { return a0; }\n";
        // Each constant refers to the one declared after it, and `f` stands before them all, so
        // the whole chain hangs from the first declaration. For a length of 3 the text is a0 = a1,
        // a1 = a2, a2 = 1.
        for (int i = 0; i + 1 < length; ++i) text += "const a" + std::to_string(i) + " = a" + std::to_string(i + 1) + ";\n";
        return text + "const a" + std::to_string(length - 1) + " = 1;\n";
    };
    auto longest = chain(1023);  // the function on 1023 constants
    EXPECT_TRUE(check(longest, {}));
    // `f` and 1024 constants make 1025 declarations, one over the limit, while the chain of 1023
    // constants above meets it exactly at 1024.
    auto longer = chain(1024);
    auto refused = check(longer, {});
    ASSERT_FALSE(refused);
    EXPECT_EQ(located(longer, refused.error()), "1:4: `f` is built on more than 1024 declarations, one on another");
    EXPECT_TRUE(resolve_names(*parse_module(longer), {}));
    // Resolving alone does not look for chains: a validation that found one first cannot
    // tell how the names resolve.
    std::optional<Result<void, Error>> names;
    EXPECT_FALSE(validate_module(*parse_module(longer), {}, nullptr, {}, names));
    EXPECT_FALSE(names);
}

// One row of a table that may mix accepted and refused modules. `what` labels the row in the
// output when a check fails.
struct Outcome {
    std::string what;
    std::string source;
    std::string failure;  // "{line}:{column}: {message}", or empty for a module that validates
};

// Rows are validated with default-constructed capabilities. A row that should fail but validates
// ends this function at the fatal assertion, since its error could not be read, and the rows after
// it are skipped.
void expect_outcomes(std::vector<Outcome> const& outcomes) {
    for (auto const& [what, source, failure] : outcomes) {
        SCOPED_TRACE(what);
        auto result = check(source, {});
        if (failure.empty()) {
            EXPECT_TRUE(result) << located(source, result.error());
        } else {
            ASSERT_FALSE(result);
            EXPECT_EQ(located(source, result.error()), failure);
        }
    }
}

// A module-scope constant means what its declaration says, in module scope, whichever
// expression reaches it first: a function's own constants, parameters and locals of the
// names it uses stay out of it, and how deep the first use stands changes nothing.
TEST(WgslModuleInfo, ConstantsMeanTheSameWhereverFirstUsed) {
    // In module scope B is 5 and A is 6. The local values of B in the rows are picked so that a
    // leak shows: with B = -1, A would become 0 and `1 / A` a division by zero; with B = 0, A
    // would become 1 and index 5 would be out of bounds.
    std::string const constants = "const A = B + 1;\nconst B = 5;\n";
    std::string deep = "fn deep() -> i32 {\n  return A";
    // Addition groups to the left, so `A` ends up as the innermost operand under 200 additions,
    // and its first evaluation starts from deep within an expression.
    for (int i = 0; i < 200; ++i) deep += " + 1";
    deep += ";\n}\n";
    std::string chain = "const A = c1 + 1;\n";
    // Counts up from the far end: c40 is 0, c39 is 1, and so on to c1, which is 39, so A is 40.
    // The last row reads index 40 because its message then spells out the array's length and shows
    // the value that A was given.
    for (int i = 1; i < 40; ++i) chain += "const c" + std::to_string(i) + " = c" + std::to_string(i + 1) + " + 1;\n";
    chain += "const c40 = 0;\n";
    // In the row about the error of an array count, index 5 is out of bounds whether or not the
    // local B = 4 leaks into A. What tells the cases apart is the type in the message: `array<f32,
    // 1>` for the module's B = 0, against a length of 5 for the local one.
    expect_outcomes({
             {"a local constant of a name the initialiser uses",
              "fn f() -> i32 {\n  const B = -1;\n  return 1 / A;\n}\n" + constants, ""},
             {"the same with the constants first", constants + "fn f() -> i32 {\n  const B = -1;\n  return 1 / A;\n}\n", ""},
             {"an array count taken after a local constant reached it",
              "fn f() -> i32 {\n  const B = 0;\n  return A + 0;\n}\n"
              "fn g() -> f32 {\n  var a: array<f32, A>;\n  return a[5];\n}\n" + constants,
              ""},
             {"the error an array count gives",
              "fn f() -> i32 {\n  const B = 4;\n  return A + 0;\n}\n"
              "fn g() -> f32 {\n  var a: array<f32, A>;\n  return a[5];\n}\nconst A = B + 1;\nconst B = 0;\n",
              "7:12: the index 5 is out of bounds of `array<f32, 1>`"},
             {"a parameter of a name the initialiser uses", "fn f(B: u32) -> i32 {\n  return A;\n}\n" + constants, ""},
             {"a `let` of a name the initialiser uses", "fn f() -> i32 {\n  let B = 1u;\n  return A;\n}\n" + constants,
              ""},
             {"a first use deep in an expression",
              deep + "fn g() -> f32 {\n  var a: array<f32, A>;\n  return a[40];\n}\n" + chain,
              "6:12: the index 40 is out of bounds of `array<f32, 40>`"},
    });
}

// In a function, a constant expression's names are the function's where it has them,
// each in scope from its declaration to the end of its block, and the module's only
// where it has none.
TEST(WgslModuleInfo, FunctionNamesHideModuleConstants) {
    // The module constants are chosen so that using them in place of the function's names fails:
    // N, i and k are 0 and would divide by zero, and N = 2 would put index 5 out of bounds where
    // the local 8 allows it. The last row turns this round: once the inner block has closed, N is
    // the module's 0 again, so the division has to be refused.
    expect_outcomes({
        {"a parameter", "const N = 0;\nfn f(N: i32) -> i32 {\n  return 1 / N;\n}\n", ""},
        {"a `let`", "const N = 0;\nfn f() -> i32 {\n  let N = 1;\n  return 1 / N;\n}\n", ""},
        {"a `for` variable", "const i = 0;\nfn f() {\n  for (var i = 1; i < 4; i++) {\n    let x = 1 / i;\n  }\n}\n", ""},
        {"a constant of the `continuing` block",
         "const k = 0;\nfn f() {\n  loop {\n    continuing {\n      const k = 1;\n      break if 1 / k == 1;\n    }\n  }\n}\n",
         ""},
        {"a constant as an array count", "const N = 2;\nfn f() -> f32 {\n  const N = 8;\n  var a: array<f32, N>;\n  return a[5];\n}\n",
         ""},
        {"a constant as a case selector",
         "fn f(x: i32) {\n  const C = 3;\n  switch x {\n    case C: {}\n    default: {}\n  }\n}\n", ""},
        {"a constant after its block ends", "const N = 0;\nfn f() -> i32 {\n  { const N = 1; }\n  return 1 / N;\n}\n",
         "4:10: division by zero in a constant expression"},
    });
}

// Each rule of one class: the module that breaks it is refused at its line with the
// rule's sentence, and its valid twin passes.
struct Rule {
    // Labels the row in the output when one of its checks fails.
    std::string what;
    std::string invalid;
    std::string failure;  // "{line}:{column}: {message}"
    // Stays close to `invalid`, so that its passing shows the rule refuses the fault itself and
    // not the construct around it.
    std::string valid;
};

// Both modules of a row are checked with the same capabilities, so a difference in outcome comes
// from the source alone. A row whose invalid module is accepted ends the function, and the rows
// after it are not run.
void expect_rules(std::vector<Rule> const& rules) {
    Capabilities const capabilities{.multisampled_shading = true, .cube_array_textures = true};
    for (auto const& rule : rules) {
        SCOPED_TRACE(rule.what);
        auto refused = check(rule.invalid, capabilities);
        ASSERT_FALSE(refused);
        EXPECT_EQ(located(rule.invalid, refused.error()), rule.failure);
        auto accepted = check(rule.valid, capabilities);
        EXPECT_TRUE(accepted) << located(rule.valid, accepted.error());
    }
}

std::string const k_texture = "@group(0) @binding(0) var t: texture_2d<f32>;\n"
                              "@group(0) @binding(1) var s: sampler;\n"
                              "@group(0) @binding(2) var c: sampler_comparison;\n"
                              "@group(0) @binding(3) var w: texture_storage_2d<rgba8unorm, write>;\n";

// The expected column shows what is blamed: a wrong number of arguments points at the call, as in
// 2:10 for `pow`, and an argument of the wrong type at that argument, as in 2:15 for the `x` of
// `sqrt(x)`.
TEST(WgslRules, BuiltinOverloads) {
    // Two rows deal with abstract integers. In `max(1u, -1)` the first argument fixes the type as
    // `u32`, which -1 does not fit, while a plain 1 converts. In `sqrt(4)` the 4 becomes a float,
    // so `r` is an `f32` and the refusal comes at the `return`, not at the call.
    expect_rules({
        {"an argument count", "fn f() -> f32 {\n  return pow(2.0);\n}\n", "2:10: `pow` takes 2 arguments, not 1",
         "fn f() -> f32 {\n  return pow(2.0, 3.0);\n}\n"},
        {"a float builtin given an integer", "fn f(x: i32) -> f32 {\n  return sqrt(x);\n}\n",
         "2:15: `sqrt` takes a float scalar or vector, not `i32`", "fn f(x: f32) -> f32 {\n  return sqrt(x);\n}\n"},
        {"an integer builtin given a float", "fn f() -> u32 {\n  return countOneBits(1.5);\n}\n",
         "2:23: `countOneBits` takes an integer scalar or vector, not `{AbstractFloat}`",
         "fn f() -> u32 {\n  return countOneBits(5u);\n}\n"},
        {"an abstract integer that does not fit the overload's type", "fn f() -> u32 {\n  return max(1u, -1);\n}\n",
         "2:18: the abstract integer -1 does not fit in `u32`", "fn f() -> u32 {\n  return max(1u, 1);\n}\n"},
        {"an abstract integer where floats are taken is a float", "fn f() -> i32 {\n  let r = sqrt(4);\n  return r;\n}\n",
         "3:3: the function returns `i32`, not `f32`", "fn f() -> f32 {\n  let r = sqrt(4);\n  return r;\n}\n"},
        {"a vector builtin given a scalar", "fn f(x: f32) -> f32 {\n  return normalize(x);\n}\n",
         "2:20: `normalize` takes a float scalar or vector, not `f32`",
         "fn f() -> vec2<f32> {\n  return normalize(vec2<f32>(2.0));\n}\n"},
        {"storing to a sampled texture", k_texture + "fn f() {\n  textureStore(t, vec2<i32>(0), vec4<f32>(1.0));\n}\n",
         "6:16: `textureStore` takes a storage texture with write access, not `texture_2d<f32>`",
         k_texture + "fn f() {\n  textureStore(w, vec2<i32>(0), vec4<f32>(1.0));\n}\n"},
        {"sampling with a comparison sampler",
         k_texture + "fn f() -> vec4<f32> {\n  return textureSampleLevel(t, c, vec2<f32>(0.5), 0.0);\n}\n",
         "6:32: `textureSampleLevel` of a `texture_2d<f32>` takes a `sampler`, not `sampler_comparison`",
         k_texture + "fn f() -> vec4<f32> {\n  return textureSampleLevel(t, s, vec2<f32>(0.5), 0.0);\n}\n"},
        {"coordinates of the wrong shape",
         k_texture + "fn f() -> vec4<f32> {\n  return textureLoad(t, vec3<i32>(0), 0);\n}\n",
         "6:25: `textureLoad` of a `texture_2d<f32>` takes integer coordinates of 2 components, not `vec3<i32>`",
         k_texture + "fn f() -> vec4<f32> {\n  return textureLoad(t, vec2<i32>(0), 0);\n}\n"},
        {"a comparison of a texture without depth",
         k_texture + "fn f() -> f32 {\n  return textureSampleCompareLevel(t, c, vec2<f32>(0.5), 0.5);\n}\n",
         "6:36: `textureSampleCompareLevel` takes a depth texture, not `texture_2d<f32>`",
         k_texture + "@group(0) @binding(4) var d: texture_depth_2d;\n"
                     "fn f() -> f32 {\n  return textureSampleCompareLevel(d, c, vec2<f32>(0.5), 0.5);\n}\n"},
        {"a load without its level", k_texture + "fn f() -> vec4<f32> {\n  return textureLoad(t, vec2<i32>(0));\n}\n",
         "6:10: `textureLoad` of a `texture_2d<f32>` takes 3 arguments, not 2",
         k_texture + "fn f() -> vec4<f32> {\n  return textureLoad(t, vec2<i32>(0), 0);\n}\n"},
    });
}

TEST(WgslRules, EntryPointInterface) {
    std::string const position = "@vertex fn v() -> @builtin(position) vec4<f32> { return vec4<f32>(0.0); }\n";
    // Inputs are checked through struct parameters too: a repeated location is reported at the
    // second member that uses it, 3:3. The twin of the bool row carries `@interpolate(flat)`
    // because WGSL asks for it on integer inputs of a fragment shader.
    expect_rules({
        {"the position as a fragment output", "@fragment fn f() -> @builtin(position) vec4<f32> {\n  return vec4<f32>(0.0);\n}\n",
         "1:21: `@builtin(position)` is no output of a fragment shader",
         "@fragment fn f() -> @location(0) vec4<f32> {\n  return vec4<f32>(0.0);\n}\n"},
        {"a builtin of the wrong type",
         "@vertex fn v(@builtin(vertex_index) i: i32) -> @builtin(position) vec4<f32> {\n  return vec4<f32>(f32(i));\n}\n",
         "1:14: `@builtin(vertex_index)` is a `u32`, not `i32`",
         "@vertex fn v(@builtin(vertex_index) i: u32) -> @builtin(position) vec4<f32> {\n  return vec4<f32>(f32(i));\n}\n"},
        {"a location on a bool", position + "@fragment fn f(@location(0) on: bool) -> @location(0) vec4<f32> {\n  return vec4<f32>(0.0);\n}\n",
         "2:16: `@location` takes a numeric scalar or vector, not `bool`",
         position + "@fragment fn f(@location(0) @interpolate(flat) on: u32) -> @location(0) vec4<f32> {\n  return vec4<f32>(0.0);\n}\n"},
        {"a location twice",
         "struct In {\n  @location(0) a: f32,\n  @location(0) b: f32,\n}\n@fragment fn f(input: In) -> @location(0) vec4<f32> {\n  return vec4<f32>(input.a);\n}\n",
         "3:3: the entry point's inputs use `@location(0)` twice",
         "struct In {\n  @location(0) a: f32,\n  @location(1) b: f32,\n}\n@fragment fn f(input: In) -> @location(0) vec4<f32> {\n  return vec4<f32>(input.a);\n}\n"},
    });
}

TEST(WgslRules, HostShareableLayout) {
    // The offsets follow from the sizes. `Inner` holds one `f32`, so it takes 4 bytes with an
    // alignment of 4: after `a` it lands on byte 4, and a member after it also lands on byte 4.
    // `@align(16)` moves either one to byte 16, which satisfies the uniform rules. The last row
    // declares no variable, so that check belongs to the struct itself.
    expect_rules({
        {"an array stride in a uniform buffer", "@group(0) @binding(0)\nvar<uniform> u: array<f32, 4>;\n",
         "1:1: `array<f32, 4>` has a stride of 4 bytes: in the uniform address space an array's stride is a multiple of 16",
         "@group(0) @binding(0)\nvar<uniform> u: array<vec4<f32>, 4>;\n"},
        {"a struct member off 16 bytes in a uniform buffer",
         "struct Inner { x: f32 }\nstruct U {\n  a: f32,\n  inner: Inner,\n}\n@group(0) @binding(0) var<uniform> u: U;\n",
         "4:3: `inner` of `U` starts at byte 4: in the uniform address space a struct or array starts on a multiple of 16",
         "struct Inner { x: f32 }\nstruct U {\n  a: f32,\n  @align(16) inner: Inner,\n}\n@group(0) @binding(0) var<uniform> u: U;\n"},
        {"a member too close after a struct in a uniform buffer",
         "struct Inner { x: f32 }\nstruct U {\n  inner: Inner,\n  b: f32,\n}\n@group(0) @binding(0) var<uniform> u: U;\n",
         "4:3: `b` of `U` starts at byte 4: in the uniform address space a member after the struct `inner` starts at "
         "byte 16 or later",
         "struct Inner { x: f32 }\nstruct U {\n  inner: Inner,\n  @align(16) b: f32,\n}\n@group(0) @binding(0) var<uniform> u: U;\n"},
        {"an alignment below the type's", "struct S {\n  @align(4) v: vec4<f32>,\n}\n",
         "2:3: `@align(4)` of `v` is smaller than the alignment of its type `vec4<f32>`, 16",
         "struct S {\n  @align(32) v: vec4<f32>,\n}\n"},
    });
}

TEST(WgslRules, Arrays) {
    // An array of 4 elements has indices 0 to 3, so 4 is the first index refused and 3 the last
    // accepted. The count rows differ by one keyword: `const n` is known when the module is
    // validated, while `let n` is a runtime value even when set from a literal.
    expect_rules({
        {"a count from a `let`", "fn f() {\n  let n = 4;\n  var a: array<f32, n>;\n}\n",
         "3:21: an array's element count is a constant or an override expression, and `n` is neither",
         "fn f() {\n  const n = 4;\n  var a: array<f32, n>;\n}\n"},
        {"a constant index past the end", "fn f() -> f32 {\n  var a: array<f32, 4>;\n  return a[4];\n}\n",
         "3:12: the index 4 is out of bounds of `array<f32, 4>`",
         "fn f() -> f32 {\n  var a: array<f32, 4>;\n  return a[3];\n}\n"},
        {"a runtime-sized array before the last member", "struct S {\n  a: array<f32>,\n  b: f32,\n}\n",
         "2:3: a runtime-sized array is only the last member of a struct in the storage address space",
         "struct S {\n  b: f32,\n  a: array<f32>,\n}\n"},
        {"a runtime-sized array in a function", "fn f() {\n  var a: array<f32>;\n}\n",
         "2:7: a runtime-sized array lives only in the storage address space",
         "@group(0) @binding(0) var<storage> a: array<f32>;\nfn f() -> u32 {\n  return arrayLength(&a);\n}\n"},
    });
}

TEST(WgslRules, StatementsAndNames) {
    // Parameters share the scope of the function's outermost block, so a `let` of the same name
    // there is a redefinition, while one in a nested block is allowed to hide the parameter. A
    // function that can run off its end is reported at its closing brace, 3:1, and a name declared
    // twice at its second declaration.
    expect_rules({
        {"`break` outside a loop", "fn f() {\n  break;\n}\n", "2:3: `break` stands outside a loop or `switch`",
         "fn f() {\n  loop { break; }\n}\n"},
        {"a function that can end without its value", "fn f(x: i32) -> i32 {\n  if x > 0 { return 1; }\n}\n",
         "3:1: the function `f` can end without returning a value",
         "fn f(x: i32) -> i32 {\n  if x > 0 { return 1; } else { return 2; }\n}\n"},
        {"a parameter declared again", "fn f(a: i32) {\n  let a = 1;\n}\n", "2:7: redefinition of `a`",
         "fn f(a: i32) {\n  { let a = 1; }\n}\n"},
        {"a module-scope name declared twice", "const k = 1;\nfn g() {}\nconst k = 2;\n", "3:7: redefinition of `k`",
         "const k = 1;\nfn g() {}\nconst j = 2;\n"},
        {"a builtin's name hidden and called", "fn f() -> f32 {\n  let max = 1.0;\n  return max(max, 2.0);\n}\n",
         "3:10: `max` is not a function: a declaration in scope hides it",
         "fn f() -> f32 {\n  let m = 1.0;\n  return max(m, 2.0);\n}\n"},
        {"a must-use builtin's result dropped", "fn f() {\n  sqrt(4.0);\n}\n",
         "2:3: the result of `sqrt` is dropped: a call that is a statement cannot drop the value of `sqrt`",
         "fn f() {\n  _ = sqrt(4.0);\n}\n"},
        {"the address of a vector's component", "fn f() {\n  var v: vec2<f32>;\n  let p = &v.y;\n}\n",
         "3:11: `&` cannot take the address of a vector's component", "fn f() {\n  var v: vec2<f32>;\n  let p = &v;\n}\n"},
        {"`break if` before the end of `continuing`",
         "fn f() {\n  loop {\n    continuing {\n      break if true;\n      let x = 1;\n    }\n  }\n}\n",
         "4:7: `break if` stands only at the end of a `continuing` block",
         "fn f() {\n  loop {\n    continuing {\n      let x = 1;\n      break if true;\n    }\n  }\n}\n"},
    });
}

// A module validated reusing a head or a part against the same module validated whole,
// for every fixture cut at each declaration: the head is the text before the cut, the
// part the declarations between two cuts (when they are a part that can be validated
// alone), put back where they stood.
// Reusing the head and the parts, a module validates as it does whole; a validation
// that says how the names resolve says what resolving them gives.
void expect_reuse_as_whole(Module const& module, Capabilities capabilities, ValidatedHead const* head,
                              std::vector<PlacedPart> const& parts) {
    std::optional<Result<void, Error>> names;
    auto validated = validate_module(module, capabilities, head, parts, names);
    // The reference is the same module validated with neither head nor parts. Comparing the two
    // results covers refusals as well, so a module that fails has to fail alike both ways.
    EXPECT_TRUE(comparing::same_validation(validated, validate_module(module, capabilities)));
    // Without parts, a successful validation must also report that the names resolve. With parts
    // it may leave `names` empty, and the next check is then skipped.
    if (validated && parts.empty()) { EXPECT_TRUE(names && *names); }
    // Holds for refused modules too: whenever the validation does say how names resolve, it must
    // agree with resolving them separately with the same head.
    if (names) { EXPECT_TRUE(comparing::same_resolution(*names, resolve_names(module, capabilities, head))); }
}

// Tries one source in three ways: with nothing reused, with each possible head, and with short
// runs of declarations as parts. Cuts that cannot stand alone are passed over, so the function
// checks agreement and does not require that a given cut be reusable.
void expect_reuse_changes_nothing(std::string const& source, Capabilities capabilities) {
    auto whole = parse_module(source);
    // A source that does not parse has no declarations to cut at, which is the case for fixtures
    // whose expected failure is a syntax error.
    if (!whole) return;
    expect_reuse_as_whole(*whole, capabilities, nullptr, {});
    std::vector<std::uint32_t> cuts;
    for (auto const& decl : whole->decls) cuts.push_back(decl.span.start);
    // The end of the text closes the list, so two neighbouring cuts enclose one declaration, the
    // last one included.
    cuts.push_back(static_cast<std::uint32_t>(source.size()));
    // Starts at 1 because the text before the first declaration holds none, and stops short of the
    // final cut, where the head would be the whole module. Three declarations give four cuts and
    // the heads at k = 1 and k = 2.
    for (std::size_t k = 1; k + 1 < cuts.size(); ++k) {
        SCOPED_TRACE("head up to byte " + std::to_string(cuts[k]));
        // The head begins at byte 0 of the source, so its positions are the same as in the whole
        // module and need no shifting.
        auto head_module = parse_module(std::string_view(source).substr(0, cuts[k]));
        if (!head_module) continue;
        auto head = validate_head(*head_module, capabilities);
        if (!head) continue;
        EXPECT_TRUE(comparing::same_resolution(resolve_names(*whole, capabilities, head.get()),
                                               resolve_names(*whole, capabilities)));
        expect_reuse_as_whole(*whole, capabilities, head.get(), {});
    }
    for (std::size_t a = 0; a + 1 < cuts.size(); ++a) {
        // Parts span one to three neighbouring declarations, which keeps the number of validations
        // roughly proportional to the module's length. Three declarations give six parts: three
        // from the first, two from the second and one from the third.
        for (std::size_t b = a + 1; b < cuts.size() && b <= a + 3; ++b) {
            SCOPED_TRACE("part of bytes " + std::to_string(cuts[a]) + " to " + std::to_string(cuts[b]));
            std::string_view const text(source);
            // The text is split into three pieces, each parsed on its own against an empty module
            // and offset 0. They are moved to where they stood in the source only when they are
            // joined below.
            auto before = parse_module_after(Module{}, text.substr(0, cuts[a]), 0);
            auto middle = parse_module_after(Module{}, text.substr(cuts[a], cuts[b] - cuts[a]), 0);
            auto after = parse_module_after(Module{}, text.substr(cuts[b]), 0);
            // All three pieces have to parse before any can be joined. Text ahead of the first
            // declaration, such as a fixture's `expect` line, goes into `before`.
            if (!before || !middle || !after) continue;
            auto part = validate_part(*middle, capabilities);
            if (!part) continue;
            Module module;
            // The pieces are appended in source order at offsets 0, `cuts[a]` and `cuts[b]`, so
            // that declarations keep their order and errors point to the same bytes as in the
            // uncut text. Another order or offset would build a different module from the one
            // being tested.
            append_module(module, *before, 0);
            // The returned value ties the validated part to its place in this particular module,
            // so it has to be handed on together with `module`.
            auto placed = append_part(module, *part, cuts[a]);
            append_module(module, *after, cuts[b]);
            expect_reuse_as_whole(module, capabilities, nullptr, {placed});
        }
    }
}

TEST(WgslReuse, HeadsAndPartsValidateAsTheWholeDoes) {
    // The invalid fixtures matter as much as the valid ones here: reuse must neither hide a
    // failure nor report it differently.
    for (char const* folder : {"valid", "invalid"}) {
        for (auto const& path : fixtures(folder)) {
            SCOPED_TRACE(path.filename().string());
            expect_reuse_changes_nothing(read_text(path), capabilities_for(path.filename().string()));
        }
    }
}

// What follows a head or a part and reaches into it: its names, its functions' calls,
// their uniformity and stage rules, bindings and override ids beside the head's.
TEST(WgslReuse, WhatFollowsMeetsTheHeadAsInTheWhole) {
    // Each tail below leans on something declared here: textures and samplers for uniformity,
    // `cut` for a `discard` reached through a call, `lift` for its use of the builtin `mix`, and
    // `twice` for a constant built on another. An edit here can leave a tail without the conflict
    // it is meant to cause.
    std::string const head = "@group(0) @binding(0) var t: texture_2d<f32>;\n"
                             "@group(0) @binding(1) var s: sampler;\n"
                             "@id(3) override scale: f32 = 1.0;\n"
                             "const base = 2;\n"
                             "const twice = base * 2;\n"
                             "fn shade(uv: vec2f) -> vec4f { return textureSample(t, s, uv); }\n"
                             "fn cut(x: f32) -> f32 { if x < 0.0 { discard; } return x; }\n"
                             "fn lift(v: vec3f, k: f32) -> vec3f { let a = v * k; return mix(v, a, 0.5); }\n"
                             "fn slope(x: f32) -> f32 { return dpdx(x); }\n"
                             "fn pick(x: i32) -> i32 { switch x { case twice: { return 1; } default: { return 0; } } }\n";
    // Opens a fragment entry point and leaves the body unfinished; each tail that starts with it
    // supplies the statements and the closing brace.
    std::string const fragment = "@fragment fn main(@location(0) uv: vec2f) -> @location(0) vec4f {\n";
    Capabilities const capabilities{.multisampled_shading = true, .cube_array_textures = true};
    // No outcome is stated for the tails, valid or not; what counts is that reuse gives the same
    // one. Several of them change what the head means: a module function `mix` takes the place of
    // the builtin that `lift` calls, and a second `base` clashes with the head's. Others must
    // leave it alone: with a local `base` of 1, `twice` stays 4 and `a[3]` is in bounds, whereas a
    // leak would make it 2.
    for (std::string const& tail : std::vector<std::string>{
             fragment + "  return shade(uv) * cut(uv.x);\n}\n",
             fragment + "  if uv.x > 0.5 { return shade(uv); }\n  return vec4f(0.0);\n}\n",
             fragment + "  if uv.x > 0.5 { return vec4f(slope(uv.y)); }\n  return vec4f(0.0);\n}\n",
             "@vertex fn main() -> @builtin(position) vec4f {\n  return vec4f(cut(1.0));\n}\n",
             "fn shade(uv: vec2f) -> vec4f { return vec4f(uv, 0.0, 1.0); }\n",
             "fn mix(a: vec3f, b: vec3f, c: f32) -> vec3f { return a; }\n",
             "const k = 1.0;\nfn f() -> vec3f { return lift(vec3f(k), k); }\n",
             "@group(0) @binding(1) var other: sampler;\n",
             "@id(3) override other: f32 = 1.0;\n",
             "fn f() -> i32 {\n  const base = 0x7fffffff;\n  return twice + base;\n}\n",
             "fn f() -> f32 {\n  const base = 1;\n  var a: array<f32, twice>;\n  return a[3];\n}\n",
             "fn f() -> vec3f { return lift(vec3f(1.0), 2); }\n",
             "fn f() -> vec3f { return lift(vec3f(1.0)); }\n",
             "fn f() { let x = g(); }\nfn g() -> i32 { return f2(); }\nfn f2() -> i32 { return g(); }\n",
             "fn f() -> f32 { return shade_it(1.0) + scale; }\n",
             "const base = 3;\n",
         }) {
        SCOPED_TRACE(tail);
        // The joined text is cut at each of its declarations, so heads that end inside `head` and
        // parts that straddle the join are tried as well as the plain split between the two.
        expect_reuse_changes_nothing(head + tail, capabilities);
    }
}

// The module is parsed and not validated, so the type names have to come from the declarations
// alone.
TEST(WgslModuleInfo, TypeNamesForMessages) {
    auto module = parse_module(R"(
struct RayState { a: u32 }
alias Colour = vec4f;
fn f(a: Colour, b: ptr<function, RayState>, c: array<vec3<f32>, 4>, d: mat3x3f) {}
)");
    ASSERT_TRUE(module);
    // Index 2 is the function, after the struct and the alias.
    auto const& parameters = module->decls[2].parameters;
    // An alias is replaced by the type behind it, and the short form `vec4f` is written out as
    // `vec4<f32>`; a struct, as in the next check, keeps its own name.
    EXPECT_EQ(wgsl_type_name(*module, parameters[0].type), "vec4<f32>");
    EXPECT_EQ(wgsl_type_name(*module, parameters[1].type), "ptr<function, RayState>");
    EXPECT_EQ(wgsl_type_name(*module, parameters[2].type), "array<vec3<f32>, 4>");
    EXPECT_EQ(wgsl_type_name(*module, parameters[3].type), "mat3x3<f32>");
}

}  // namespace
}  // namespace varneth::shader_api::wgsl
