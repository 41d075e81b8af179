/*
 * Tests the option trials from two sides. The first test uses fake back ends that record or refuse
 * the constants they are given, which shows the values, the order and the stopping rule without a
 * real translation. The others run the real graphics back ends on fixture files, on the smallest
 * stage of each kind and on a generated pack. Sources pass through the parser and the validator
 * before they are translated, because a translation needs both the module and the information the
 * validator found about it.
 */
#include "shader_api/override_trials.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <fstream>
#include <sstream>

#include "support/spirv_oracles.hpp"
#include "shader_api/stage_check.hpp"
#include "shader_check/generated_pack.hpp"
#include "support/test_paths.hpp"

namespace varneth::shader_api {
namespace {

wgsl::Capabilities capabilities(bool ray_query) {
    return {.ray_query = ray_query, .multisampled_shading = true, .cube_array_textures = true};
}

struct Validated {
    wgsl::Module module;
    wgsl::ModuleInfo info;
};

// A failed EXPECT does not leave the function, so each step returns an empty result by hand before
// the missing value could be read. The test is already marked as failed by then.
Validated validated(std::string const& source, bool ray_query = false) {
    auto module = wgsl::parse_module(source);
    EXPECT_TRUE(module) << module.error().message;
    if (!module) return {};
    auto info = wgsl::validate_module(*module, capabilities(ray_query));
    EXPECT_TRUE(info) << info.error().full_message();
    if (!info) return {};
    return {std::move(*module), std::move(*info)};
}

std::string expression_text(wgsl::Module const& module, wgsl::ExprId id) {
    auto const& expr = module.expr(id);
    // A negative constant is a unary expression around a positive literal: -2 gives the operator
    // `-` and then the text `2` of its operand.
    if (expr.kind == wgsl::ExprKind::Unary) return expr.op + expression_text(module, expr.operands[0]);
    return expr.text;
}

// What a back end was given: each constant as "name=value", and "|if" when an entry
// point begins with the `if` on the check override.
std::string seen(trials::Translation const& translation) {
    auto const& module = translation.module();
    std::string text;
    for (auto const& decl : module.decls) {
        // Overrides are expected to reach a back end as constants, so an override left in the
        // module would be missing from this text and the comparison would fail.
        if (decl.kind != wgsl::DeclKind::Const) continue;
        if (!text.empty()) text += ", ";
        text += decl.name + "=" + expression_text(module, decl.value);
    }
    for (auto const& decl : module.decls) {
        if (decl.kind != wgsl::DeclKind::Function || decl.name != translation.entry_point()) continue;
        auto const& body = module.stmt(decl.body).body;
        // The body must be known to have a statement before `body[0]` is read, and that statement
        // must be an `if` before its value is taken as the condition.
        if (!body.empty() && module.stmt(body[0]).kind == wgsl::StmtKind::If &&
            module.expr(module.stmt(body[0]).value).text == trials::k_check_override) {
            text += "|if";
        }
    }
    return text;
}

PackOption option(std::string id, OptionKind kind) {
    return PackOption{std::move(id), "Name", "", std::move(kind)};
}

std::string const k_main = "@fragment fn main() -> @location(0) vec4<f32> { return vec4<f32>(1.0); }\n";

TEST(OverrideTrials, SettingsConstantsAndBackEndOrder) {
    struct Case {
        std::string what;
        std::string source;
        std::vector<PackOption> options;
        bool check_override = false;
        // Metal's fake refuses what it is given when this text is part of it.
        std::string metal_refuses;
        std::string vulkan_refuses;
        // The text from `seen` for each call of the Vulkan fake, in call order; a set of constants
        // that is not translated again leaves no entry.
        std::vector<std::string> vulkan_saw;
        // The complete list of failure texts in order, so an extra failure breaks the case as much
        // as a missing one.
        std::vector<std::string> failures;
    };
    // The default index is 1, neither the first nor the last of the four, so the three trials give
    // three different values: 1, 0 and 3.
    ChoiceOption four{{"a", "b", "c", "d"}, 1};
    // The rows fix two rules of the runner. Equal constants are translated once: a bool that is
    // false has 0 as default and as minimum, so Vulkan sees two texts, not three. A refusal ends
    // the later trials but not the current one: with `look=1` refused by both fakes, both failures
    // are listed and Vulkan never sees `look=0`.
    std::vector<Case> const cases = {
        {"no overrides and no options: three trials with the same empty constants, translated once", k_main, {},
         false, "", "", {""}, {}},
        {"an override without an option keeps its value", "override fade: f32 = 0.5;\n" + k_main, {}, false, "", "",
         {"fade=0.5"}, {}},
        {"a choice of four: its default index, then 0, then 3", "override look: u32;\n" + k_main,
         {option("look", four)}, false, "", "", {"look=1", "look=0", "look=3"}, {}},
        {"a bool that is false: its default, then 0 (the same), then 1", "override flag: bool;\n" + k_main,
         {option("flag", BoolOption{false})}, false, "", "", {"flag=false", "flag=true"}, {}},
        {"a bool that is true: its default, then 0, then 1 (the same)", "override flag: bool;\n" + k_main,
         {option("flag", BoolOption{true})}, false, "", "", {"flag=true", "flag=false"}, {}},
        {"an int: default, minimum, maximum", "override steps: i32;\n" + k_main,
         {option("steps", IntOption{4, -2, 8})}, false, "", "", {"steps=4", "steps=-2", "steps=8"}, {}},
        {"Metal refuses only the maximums", "override look: u32;\n" + k_main, {option("look", four)}, false,
         "look=3", "", {"look=1", "look=0", "look=3"},
         {"s.wgsl: with the options at their maximums, Metal refuses it: no"}},
        {"every back end is tried before the trials end", "override look: u32;\n" + k_main, {option("look", four)},
         false, "look=1", "look=1", {"look=1"},
         {"s.wgsl: with the options at their defaults, Vulkan (SPIR-V) refuses it: no",
          "s.wgsl: with the options at their defaults, Metal refuses it: no"}},
        {"the first refusing entry point ends the trials",
         "@vertex fn first() -> @builtin(position) vec4<f32> { return vec4<f32>(0.0); }\n" + k_main, {}, false, "",
         "", {"", ""}, {}},
        {"a material, vertex or entity stage reads the check override first", k_main, {}, true, "", "",
         {"varneth_check_override=false|if"}, {}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        auto stage = validated(c.source);
        std::vector<std::string> vulkan_saw;
        // Builds a back end that writes down what it sees, if it was given a record, and answers
        // "no" when the text contains `refuses`. The empty check is needed because an empty text
        // is found in every string, which would make the fake refuse everything.
        auto fake = [](std::string refuses, std::vector<std::string>* record) {
            return [refuses, record](trials::Translation& translation) -> std::optional<std::string> {
                auto text = seen(translation);
                if (record) record->push_back(text);
                if (!refuses.empty() && text.find(refuses) != std::string::npos) return std::string("no");
                return std::nullopt;
            };
        };
        // Vulkan comes before Metal here, and the expected failures of one trial are listed in the
        // same order. Only the Vulkan fake keeps a record, and the DirectX one never refuses.
        std::vector<trials::BackEnd> back_ends{{"Vulkan (SPIR-V)", fake(c.vulkan_refuses, &vulkan_saw)},
                                               {"Metal", fake(c.metal_refuses, nullptr)},
                                               {"DirectX 12 (HLSL)", fake("", nullptr)}};
        // The capabilities have ray queries off, the same as `validated` used for this source by
        // default.
        auto failures = check_overrides_and_targets(stage.module, stage.info, c.check_override, c.options, "s.wgsl",
                                                    capabilities(false), back_ends);
        std::vector<std::string> texts;
        for (auto const& failure : failures) texts.push_back(failure.text());
        EXPECT_EQ(texts, c.failures);
        EXPECT_EQ(vulkan_saw, c.vulkan_saw);
    }
}

std::string read_fixture(std::string const& name) {
    // Binary mode keeps the line endings as they are in the file. A file that cannot be opened
    // gives an empty text instead of an error.
    std::ifstream in(varneth::testing::fixture_folder() / "wgsl" / "valid" / name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(OverrideTrials, MetalTakesRayQueriesFromVersionTwoPointFour) {
    auto stage = validated(read_fixture("ray_query.wgsl"), true);
    // Runs the shorter call, which finds the ray queries in the module's own directives, with only
    // the Metal minor version changing between the two checks.
    auto at = [&](int minor) {
        std::vector<std::string> texts;
        for (auto const& failure : check_overrides_and_targets(stage.module, stage.info, false, {}, "ray.wgsl", minor)) {
            texts.push_back(failure.text());
        }
        return texts;
    };
    // Exactly one failure is expected: there are no options, so the three trials have the same
    // constants and the refusal is reported for the defaults alone.
    EXPECT_EQ(at(2), (std::vector<std::string>{"ray.wgsl: with the options at their defaults, Metal refuses it: "
                                               "Acceleration Structure Type is supported in MSL 2.3 and above."}));
    EXPECT_EQ(at(4), std::vector<std::string>{});
}

// Every entry point of a module translates for the three real back ends, and its
// SPIR-V passes spirv-val and the round trip through SPIRV-Cross and glslang.
void expect_translates(std::string const& source, std::string const& what) {
    SCOPED_TRACE(what);
    // The exact text of the directive decides both the validator's capabilities and the Metal
    // version below, so a fixture that spells it with other spacing would be treated as having no
    // ray queries.
    bool queries = source.find("enable wgpu_ray_query;") != std::string::npos;
    auto parsed = wgsl::parse_module(source);
    ASSERT_TRUE(parsed) << parsed.error().message;
    // Overrides as the override step makes them: at their own values, 1 without one.
    std::map<std::string, double, std::less<>> constants;
    for (auto const& decl : parsed->decls) {
        // Only an override without a value of its own gets an entry. `override look: u32;` becomes
        // 1, while `override fade: f32 = 0.5;` is left out and keeps 0.5.
        if (decl.kind == wgsl::DeclKind::Override && decl.value == wgsl::k_none) constants.emplace(decl.name, 1);
    }
    // The parsed module is moved away here, so the constants have to be collected before this
    // line.
    auto module = std::optional(trials::specialise(std::move(*parsed), constants));
    // Validation comes after the overrides are replaced, so that the information describes the
    // very module that is translated.
    auto info = wgsl::validate_module(*module, capabilities(queries));
    ASSERT_TRUE(info) << info.error().full_message();
    auto back_ends = trials::graphics_back_ends(queries ? 4 : 2);
    for (auto const& function : info->functions) {
        // Helper functions have no stage and cannot be translated as an entry point.
        if (function.stage == wgsl::ShaderStage::None) continue;
        SCOPED_TRACE(function.name);
        // One translation serves all back ends of this entry point, and its SPIR-V is read again
        // after the loop.
        trials::Translation translation(*module, *info, function.name, function.stage);
        for (auto const& back_end : back_ends) {
            auto error = back_end.translate(translation);
            EXPECT_FALSE(error) << back_end.name << ": " << *error;
        }
        auto const& spirv = translation.spirv();
        // With a refusal there are no words to examine, so the oracles run only without one.
        if (!spirv.refusal) {
            EXPECT_EQ(spirv::testing::oracle_failures(spirv.words, spirv.ray_query, function.stage), "");
        }
    }
}

TEST(OverrideTrials, ValidFrontEndFixturesTranslateForEveryBackEnd) {
    std::vector<std::filesystem::path> paths;
    for (auto const& entry :
         std::filesystem::directory_iterator(varneth::testing::fixture_folder() / "wgsl" / "valid")) {
        paths.push_back(entry.path());
    }
    // The order of a directory iterator is unspecified; sorting makes the runs and their output
    // repeatable.
    std::sort(paths.begin(), paths.end());
    // An empty folder would otherwise let the test pass without checking anything.
    ASSERT_FALSE(paths.empty());
    for (auto const& path : paths) expect_translates(read_fixture(path.filename().string()), path.filename().string());
}

ShaderPack pack_of(PackFiles files) {
    auto pack = open_pack_files(std::move(files));
    EXPECT_TRUE(pack) << pack.error();
    // After a failed open the caller gets an empty pack, since the EXPECT above only records the
    // error.
    return pack ? std::move(*pack) : ShaderPack{};
}


// Each stage kind's prelude, composed around the smallest stage of that kind, with
// and without ray tracing (stubbed and with real ray queries), and every stage of the
// benchmark's generated pack.
TEST(OverrideTrials, ComposedStagesTranslateForEveryBackEnd) {
    std::string const head = "schema = 1\nid = \"pack\"\nname = \"Pack\"\nversion = \"1.0\"\napi = \"0.2\"\n";
    // Post and world stages are lists in the manifest, written with double brackets, and the two
    // `[[post]]` entries cover the compute and the fragment form.
    std::string const kinds =
        "[sky]\nfile = \"sky.wgsl\"\n[material]\nfile = \"material.wgsl\"\n[vertex]\nfile = \"vertex.wgsl\"\n"
        "[weather]\nfile = \"weather.wgsl\"\n[tonemap]\nfile = \"tonemap.wgsl\"\n[entity]\nfile = \"entity.wgsl\"\n"
        "[[post]]\nfile = \"compute.wgsl\"\ncompute = true\ndispatch = \"pixels\"\nworkgroup = [8, 8, 1]\n"
        "[[post]]\nfile = \"post.wgsl\"\n"
        "[[before_world]]\nfile = \"world.wgsl\"\ndispatch = [16, 16, 1]\nworkgroup = [8, 8, 1]\n";
    PackFiles const files{
        {"sky.wgsl", "fn sky(input: SkyInput) -> vec4<f32> { return input.color; }\n"},
        {"material.wgsl", "fn material(input: MaterialInput) -> Surface {\n"
                          "    let lit = select(1.0, 0.5, trace_any(input.position, input.normal, 4.0));\n"
                          "    return Surface(input.albedo * lit); }\n"},
        {"vertex.wgsl", "fn vertex(input: VertexInput) -> vec3<f32> { return input.position; }\n"},
        {"weather.wgsl", "fn weather(input: WeatherInput) -> vec4<f32> { return input.color; }\n"},
        {"post.wgsl", "fn post(input: PostInput) -> vec4<f32> {\n"
                      "    return input.color * trace(vec3<f32>(0.0), vec3<f32>(0.0, 1.0, 0.0), 8.0).shade; }\n"},
        {"tonemap.wgsl", "fn tonemap(input: TonemapInput) -> vec3<f32> { return input.color; }\n"},
        {"entity.wgsl", "fn entity(input: EntityInput) -> Surface { return Surface(input.albedo); }\n"},
        {"compute.wgsl", "fn compute(input: ComputeInput) { _ = trace_any(vec3<f32>(0.0), vec3<f32>(1.0, 0.0, 0.0), 1.0); }\n"},
        {"world.wgsl", "fn compute(input: ComputeInput) { }\n"},
    };
    // Without `[ray_tracing]`, the stages that trace do not.
    PackFiles const untraced{
        {"material.wgsl", "fn material(input: MaterialInput) -> Surface { return Surface(input.albedo); }\n"},
        {"post.wgsl", "fn post(input: PostInput) -> vec4<f32> { return input.color; }\n"},
        {"compute.wgsl", "fn compute(input: ComputeInput) { }\n"},
    };
    // A stage whose composition with real ray queries is its stubbed one is tried once.
    auto each_stage = [&](ShaderPack const& pack, std::string const& what) {
        // The stage's index goes along with its file because a list such as `[[post]]` holds
        // several stages of one kind.
        for (auto const& stage : stages_of(pack.manifest)) {
            auto stubbed = compose_stage(pack, stage.kind, stage.file, true, stage.index, false);
            auto queried = compose_stage(pack, stage.kind, stage.file, true, stage.index, true);
            expect_translates(stubbed.source, what + stage.file);
            if (queried.source != stubbed.source) {
                expect_translates(queried.source, what + stage.file + " with ray queries");
            }
        }
    };
    // The first round has no ray tracing table; the second turns on both switches, so the prelude
    // is tried with its light and step names too.
    for (std::string const ray_tracing : {"", "[ray_tracing]\nlights = true\nstep = true\n"}) {
        PackFiles pack_files = files;
        if (ray_tracing.empty()) {
            // Replaces the three files that call a trace function and leaves the other stages as
            // they are.
            for (auto const& [path, text] : untraced) pack_files[path] = text;
        }
        // The manifest is added last because its text depends on the round.
        pack_files["varneth-shaders.toml"] = head + kinds + ray_tracing;
        each_stage(pack_of(pack_files), ray_tracing.empty() ? "" : "traced ");
    }
    // The generated pack has its own manifest and files, so it goes through the same check without
    // the tables above.
    each_stage(pack_of(generated_pack_files()), "generated ");
}

}  // namespace
}  // namespace varneth::shader_api
