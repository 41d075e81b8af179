/*
 * Runs small WGSL sources through the parser, the validator and the SPIR-V writer, and checks both
 * outcomes. One test gives the writer modules it must refuse and compares each refusal word for
 * word; the other has the written words validated, then looks among them for folded constants.
 * Both go through one helper, which turns a failure at any step into a string.
 */
#include "shader_api/spirv/writer.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/spirv_oracles.hpp"
#include "shader_api/wgsl/validator.hpp"

namespace varneth::shader_api::spirv {
namespace {

// The prefixes mark a failure before the writer; its own refusals come back bare, so an exact
// match on one also shows that the source parsed and validated.
Result<SpirvModule, std::string> written(std::string const& source, std::string const& entry) {
    auto module = wgsl::parse_module(source);
    if (!module) return tl::unexpected("parse: " + module.error().message);
    auto info = wgsl::validate_module(*module, {.multisampled_shading = true, .cube_array_textures = true});
    if (!info) return tl::unexpected("validate: " + info.error().full_message());
    return write_spirv(*module, *info, entry);
}

// A chain of `length` constants, each built of the one before.
std::string constant_chain(int length) {
    std::string text = "const c0 = 1.0;\n";
    // Length 2 gives c0 = 1.0, c1 = c0 + 1.0 and c2 = c1 + 1.0; the entry point uses only the
    // last, which pulls in all the others.
    for (int i = 1; i <= length; ++i) text += "const c" + std::to_string(i) + " = c" + std::to_string(i - 1) + " + 1.0;\n";
    return text + "@fragment fn f() -> @location(0) vec4<f32> { return vec4<f32>(c" + std::to_string(length) + "); }\n";
}

TEST(SpirvWriter, RefusesWhatItCannotWrite) {
    struct Case {
        std::string what;
        std::string source;
        std::string entry;
        std::string refusal;
    };
    std::string const fragment = "@fragment fn f() -> @location(0) vec4<f32> { return vec4<f32>(1.0); }\n";
    std::vector<Case> const cases = {
        {"an override the override step has not made a constant",
         "override fade: f32 = 0.5;\n@fragment fn f() -> @location(0) vec4<f32> { return vec4<f32>(fade); }\n", "f",
         "the override `fade` was not made a constant"},
        {"no such entry point", fragment, "main", "the module has no entry point `main`"},
        {"a function that is no entry point", fragment + "fn g() {}\n", "g", "the module has no entry point `g`"},
        {"constants chained deeper than the writer recurses", constant_chain(600), "f",
         "its constants or types nest more than 1024 levels deep"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        auto spirv = written(c.source, c.entry);
        // Must stop the test here: a module that was written holds no error to read below.
        ASSERT_FALSE(spirv);
        EXPECT_EQ(spirv.error(), c.refusal);
    }
}

// Abstract numbers are constants the writer folds exactly; chained ones are folded once
// each, however often the chain doubles.
TEST(SpirvWriter, FoldsAbstractConstants) {
    // Each constant names the one before twice: a1 is 2, a2 is 4, a30 is 2^30. Folding anew at
    // every use would take about 2^30 steps.
    std::string doubling = "const a0 = 1;\n";
    for (int i = 1; i <= 30; ++i) {
        doubling += "const a" + std::to_string(i) + " = a" + std::to_string(i - 1) + " + a" + std::to_string(i - 1) + ";\n";
    }
    // 2147483648 alone is beyond i32, so `low` needs the negation folded while the number is still
    // abstract.
    auto spirv = written(doubling + "@compute @workgroup_size(1) fn main() {\n"
                                    "    var big: u32 = 4294967295;\n"
                                    "    var low: i32 = -2147483648;\n"
                                    "    var far = f32(a30);\n"
                                    "    var third: f32 = 1.0 / 3;\n}\n",
                         "main");
    ASSERT_TRUE(spirv) << spirv.error();
    EXPECT_EQ(testing::spirv_val_failures(spirv->words, false), "");
    // Matches on raw bits, so a float is sought by its encoding: 2^30 has the biased exponent 127
    // + 30 = 157 and no fraction bits, giving 0x4e800000.
    auto has_constant = [&](std::uint32_t bits) {
        return std::find(spirv->words.begin(), spirv->words.end(), bits) != spirv->words.end();
    };
    EXPECT_TRUE(has_constant(0xffffffffu));
    EXPECT_TRUE(has_constant(0x80000000u));
    EXPECT_TRUE(has_constant(0x4e800000u));  // 2^30 as an f32
    EXPECT_TRUE(has_constant(0x3eaaaaabu));  // 1/3 rounded once, from the exact quotient
}

}  // namespace
}  // namespace varneth::shader_api::spirv
