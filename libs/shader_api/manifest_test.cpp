/*
 * Feeds small TOML manifests to the reader and compares the full text of the answer, so the
 * wording of each refusal tested here is part of the contract. Each manifest is a shared head,
 * usually a minimal sky section, and the few lines a case is about, joined as strings. Their order
 * matters, because in TOML a bare key belongs to the last table header above it. Two paths are
 * driven: the whole reader, whose result is folded into one string, and the single-option check,
 * which gets a record from the raw reader and so answers without the manifest prefix. The table
 * tests carry on after a mismatch and name the case that gave it.
 */
#include "shader_api/manifest.hpp"

#include <gtest/gtest.h>

#include <string>

#include "support/pack_head_fixture.hpp"

namespace varneth::shader_api {
namespace {

// The smallest section that meets the rule that a pack needs a stage, so a case can add it and be
// judged on its other lines. It leaves the [sky] table open: text added after it has to start with
// a table header, or its keys become sky keys. Top-level keys such as `shared` have to go before
// it.
std::string const k_sky = "[sky]\nfile = \"sky.wgsl\"\n";

// Folds both results into one string, so a table needs a single expected column. "reads" can't be
// mistaken for a refusal, since refusals begin with "varneth-shaders.toml: ".
std::string outcome(std::string const& text) {
    auto manifest = read_shader_manifest(text);
    return manifest ? "reads" : manifest.error();
}

// Builds `count` [[post]] entries that all name the same file, which is allowed: twelve of them
// read. A count of 0 gives an empty string. With `compute` set, the entries have no `dispatch` or
// `workgroup`, so they serve only for cases that expect a refusal.
std::string posts(int count, bool compute = false) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += "[[post]]\nfile = \"p.wgsl\"\n";
        // Still inside the [[post]] table opened just above. Written before that header, the key
        // would belong to the previous entry.
        if (compute) text += "compute = true\n";
    }
    return text;
}

// Each case is a whole manifest, because some of them vary the head itself. The comparison is
// exact, so where a text breaks two rules the case also fixes which one is reported: schema 2 with
// API 0.3 is refused for the schema, and only schema 1 with API 0.3 gets the API sentence.
TEST(ShaderManifest, CrossChecks) {
    struct Case {
        std::string text;
        // Either "reads" or the complete sentence, prefix included.
        std::string expected;
    };
    // A head with neither `schema` nor `api`, so that the two version cases can write their own.
    // Adding those keys to the shared head instead would risk declaring them twice, which TOML
    // refuses.
    std::string const head_without_versions = "id = \"pack\"\nname = \"Pack\"\nversion = \"1.0\"\n";
    // Limits are tried close to the edge: 12 draw passes read and 13 don't, a rotation of -90
    // reads and 90.5 doesn't, gpu_ms 16 reads and 0 doesn't. Choices that stand for numbers follow
    // the setting they feed. A resolution may be "1024.0" but not "1000.5", so it has to be whole
    // in value. A cell count may be "+8" or "000000000016", which is 16, but not "8.0". A distance
    // may be "1.28e2", which is 128, but not "0x80".
    Case const cases[] = {
        {k_head + k_sky, "reads"},
        {"schema = 2\napi = \"0.3\"\n" + head_without_versions + k_sky, "varneth-shaders.toml: schema 2; this Varneth reads 1"},
        {"schema = 1\napi = \"0.3\"\n" + head_without_versions + k_sky,
         "varneth-shaders.toml: needs shader API 0.3; this Varneth serves 0.2"},
        {k_head + k_sky + "[frame]\nprimaries = \"bt2020\"\n",
         "varneth-shaders.toml: frame.primaries \"bt2020\" needs blend = \"linear\": a change of primaries is only "
         "right in linear light, and a gamma frame takes Varneth's own draws without a decode"},
        {k_head + k_sky + "[frame]\nprimaries = \"bt2020\"\nblend = \"linear\"\n", "reads"},
        {k_head + k_sky + "[frame]\nblend = \"srgb\"\n", "varneth-shaders.toml: frame.blend \"srgb\": gamma or linear"},
        {"schema = 1\nid = \"" + std::string(65, 'a') + "\"\nname = \"P\"\nversion = \"1\"\napi = \"0.2\"\n" + k_sky,
         "varneth-shaders.toml: id \"" + std::string(65, 'a') + "\" is not [a-z0-9_]{1,64}"},
        {"schema = 1\nid = \"my-pack\"\nname = \"P\"\nversion = \"1\"\napi = \"0.2\"\n" + k_sky,
         "varneth-shaders.toml: id \"my-pack\" is not [a-z0-9_]{1,64}"},
        {"schema = 1\nid = \"p\"\nname = \"  \"\nversion = \"1\"\napi = \"0.2\"\n" + k_sky,
         "varneth-shaders.toml: name and version can't be empty"},
        {k_head + "[vertex]\nfile = \"v.wgsl\"\n",
         "varneth-shaders.toml: no stage: give it a [sky], a [material], a [weather], a [[post]], an [entity] or a "
         "[tonemap]"},
        {k_head + k_sky + "[vertex]\nfile = \"v.wgsl\"\n",
         "varneth-shaders.toml: [vertex] needs a [material]: they draw terrain together"},
        {k_head + "[[post]]\nfile = \"p.wgsl\"\nfog = false\n",
         "varneth-shaders.toml: [material] fog is gone: [frame] fog = \"pack\" for a pack that fogs its stages itself "
         "(the entity stage too), else leave it out and Varneth fogs them"},
        {k_head + "[sky]\nfile = \"s.wgsl\"\nwrites = [\"h\"]\n",
         "varneth-shaders.toml: `compute`, `dispatch`, `workgroup`, `reads` and `writes` are keys of [[post]] and "
         "[[before_world]], and `reads` of [material], [entity] and [sky]: they draw with kept resources, compute "
         "passes write them"},
        {k_head + posts(12), "reads"},
        {k_head + posts(12) + posts(1, true), "varneth-shaders.toml: p.wgsl: a compute pass can't be the last [[post]] "
                                              "entry: that one draws the picture"},
        {k_head + posts(1, true) + posts(12) , "varneth-shaders.toml: p.wgsl: a compute pass needs `dispatch` and "
                                               "`workgroup`"},
        {k_head + k_sky + "[kept]\nreach = 3\n",
         "varneth-shaders.toml: [kept] reach = 3: no keep = \"world\" resource for it to clear"},
        {k_head + "[[resource]]\nname = \"t\"\nformat = \"rgba16float\"\nscale = 1\nkeep = \"view\"\n"
                  "[sky]\nfile = \"s.wgsl\"\nreads = [\"t\"]\n",
         "varneth-shaders.toml: s.wgsl: reads \"t\", this frame's, which no [[before_world]] pass writes before the "
         "sky draws: read t_previous"},
        {k_head + "[[resource]]\nname = \"t\"\nformat = \"rgba16float\"\nscale = 1\nkeep = \"view\"\n"
                  "[[before_world]]\nfile = \"../w.wgsl\"\ndispatch = [1, 1, 1]\nworkgroup = [1, 1, 1]\n"
                  "writes = [\"t\"]\n[sky]\nfile = \"s.wgsl\"\nreads = [\"t\"]\n",
         "varneth-shaders.toml: \"../w.wgsl\" is not a plain path to a .wgsl file"},
        {k_head + "[[post]]\nfile = \"a.wgsl\"\noutput = \"bloom\"\nscale = 0.5\n[[post]]\nfile = \"b.wgsl\"\n",
         "reads"},
        {k_head + "[[post]]\nfile = \"a.wgsl\"\noutput = \"bloom\"\n",
         "varneth-shaders.toml: a.wgsl: the last [[post]] pass draws the picture: no `output` or `scale`"},
        {k_head + k_sky + "[ray_tracing]\n[[resource]]\nname = \"t\"\nformat = \"r32float\"\nsize = [4, 4]\nkeep = \"view\"\n"
                  "[[before_world]]\nfile = \"w.wgsl\"\ndispatch = [1, 1, 1]\nworkgroup = [1, 1, 1]\nwrites = [\"t\"]\n",
         "reads"},
        {k_head + posts(13), "varneth-shaders.toml: 13 post passes; a pack may chain 12"},
        {k_head + "shared = [\"lib/../x.wgsl\"]\n" + k_sky,
         "varneth-shaders.toml: \"lib/../x.wgsl\" is not a plain path to a .wgsl file"},
        {k_head + "shared = [\"X.WGSL\"]\n" + k_sky, "varneth-shaders.toml: \"X.WGSL\" is not a plain path to a .wgsl file"},
        {k_head + "[sky]\nfile = \"s.wgsl\"\nsun_path_rotation = -90\n", "reads"},
        {k_head + "[sky]\nfile = \"s.wgsl\"\nsun_path_rotation = 90.5\n",
         "varneth-shaders.toml: [sky] sun_path_rotation 90.5 is not in -90..=90"},
        {k_head + "[tonemap]\nfile = \"t.wgsl\"\nsun = true\n",
         "varneth-shaders.toml: `clouds`, `sun`, `moon`, `stars` and `sun_path_rotation` are keys of [sky] only"},
        {k_head + k_sky + "[[options]]\nid = \"a\"\nname = \"A\"\ntype = \"bool\"\ndefault = true\n"
                          "[[options]]\nid = \"a\"\nname = \"B\"\ntype = \"bool\"\ndefault = false\n",
         "varneth-shaders.toml: option \"a\" is declared twice"},
        {k_head + "[material]\nfile = \"m.wgsl\"\n[[tags]]\nid = \"wet\"\nsprites = [\"a**\"]\n",
         "varneth-shaders.toml: tag \"wet\": needs sprites, each a name with at most one *"},
        {k_head + "[material]\nfile = \"m.wgsl\"\n[[tags]]\nid = \"wet\"\nsprites = [\"*\"]\n", "reads"},
        {k_head + "[material]\nfile = \"m.wgsl\"\n[[materials]]\nid = 0\nblocks = [\"stone\"]\n",
         "varneth-shaders.toml: material id 0 is not in 1..=65535"},
        {k_head + "[material]\nfile = \"m.wgsl\"\n[[materials]]\nid = 3\nblocks = [\"mossy stone\"]\n",
         "varneth-shaders.toml: material 3: the block \"mossy stone\" has a space in it"},
        {k_head + "[material]\nfile = \"m.wgsl\"\n[[materials]]\nid = 3\nblocks = [\"mossy\\u2003stone\"]\n",
         "varneth-shaders.toml: material 3: the block \"mossy\u2003stone\" has a space in it"},
        {k_head + "[material]\nfile = \"m.wgsl\"\n[shadow]\nsolid_materials = [4]\n",
         "varneth-shaders.toml: shadow.solid_materials: no [[materials]] entry has id 4"},
        {k_head + k_sky + "[[textures]]\nid = \"loop\"\nfile = \"t.png\"\n",
         "varneth-shaders.toml: texture id \"loop\" is not a WGSL identifier, or is declared twice"},
        {k_head + k_sky + "[[textures]]\nid = \"varneth_noise\"\nfile = \"t.png\"\n",
         "varneth-shaders.toml: texture id \"varneth_noise\" is not a WGSL identifier, or is declared twice"},
        {k_head + "[material]\nfile = \"m.wgsl\"\n[[particle_lights]]\nparticles = [\"flame\"]\ncolor = [1, 1, 1]\nreach = 0.2\n",
         "varneth-shaders.toml: particle light reach 0.2 is not in 0.25..=16"},
        {k_head + "[material]\nfile = \"m.wgsl\"\n[[particle_lights]]\nparticles = [\"flame\"]\ncolor = [1.5, 1, 1]\nreach = 1\n",
         "varneth-shaders.toml: particle light color [1.5, 1.0, 1.0] is not in 0..=1 per channel"},
        {k_head + k_sky + "[budget]\ngpu_ms = 0\n", "varneth-shaders.toml: budget.gpu_ms 0 is not in (0, 16]"},
        {k_head + k_sky + "[budget]\ngpu_ms = 16\n", "reads"},
        {k_head + "[material]\nfile = \"m.wgsl\"\n[shadow]\nresolution_option = \"res\"\n[[options]]\nid = \"res\"\n"
                  "name = \"R\"\ntype = \"choice\"\nvalues = [\"512\", \"1024.0\"]\ndefault = \"512\"\n",
         "reads"},
        {k_head + "[material]\nfile = \"m.wgsl\"\n[shadow]\nresolution_option = \"res\"\n[[options]]\nid = \"res\"\n"
                  "name = \"R\"\ntype = \"choice\"\nvalues = [\"512\", \"1000.5\"]\ndefault = \"512\"\n",
         "varneth-shaders.toml: shadow.resolution_option: `res` is no int or choice of resolutions in 256..=8192"},
        // The engine reads a choice as a plain decimal number: no blanks, no hexadecimal.
        {k_head + "[material]\nfile = \"m.wgsl\"\n[shadow]\nresolution_option = \"res\"\n[[options]]\nid = \"res\"\n"
                  "name = \"R\"\ntype = \"choice\"\nvalues = [\" 512\", \"0x400\"]\ndefault = \" 512\"\n",
         "varneth-shaders.toml: shadow.resolution_option: `res` is no int or choice of resolutions in 256..=8192"},
        {k_head + "[material]\nfile = \"m.wgsl\"\n[shadow]\ndistance_option = \"far\"\n[[options]]\nid = \"far\"\n"
                  "name = \"F\"\ntype = \"choice\"\nvalues = [\"+64\", \"0x80\"]\ndefault = \"+64\"\n",
         "varneth-shaders.toml: shadow.distance_option: `far` is no int or choice of distances in 32.0..=512.0"},
        {k_head + "[material]\nfile = \"m.wgsl\"\n[shadow]\ndistance_option = \"far\"\n[[options]]\nid = \"far\"\n"
                  "name = \"F\"\ntype = \"choice\"\nvalues = [\"+64\", \"1.28e2\"]\ndefault = \"+64\"\n",
         "reads"},
        {k_head + "[material]\nfile = \"m.wgsl\"\n[displacement]\ncells_option = \"c\"\n[[options]]\nid = \"c\"\n"
                  "name = \"C\"\ntype = \"choice\"\nvalues = [\"+8\", \"000000000016\"]\ndefault = \"+8\"\n",
         "reads"},
        {k_head + "[material]\nfile = \"m.wgsl\"\n[displacement]\ncells_option = \"c\"\n[[options]]\nid = \"c\"\n"
                  "name = \"C\"\ntype = \"choice\"\nvalues = [\"8.0\", \"16\"]\ndefault = \"16\"\n",
         "varneth-shaders.toml: displacement.cells_option: `c` is no choice of cell counts in 4..=64"},
    };
    for (auto const& c : cases) {
        // Adds the manifest text to a failure inside this pass of the loop. Without it, a mismatch
        // would show two sentences and not the input that led to them.
        SCOPED_TRACE(c.text);
        // EXPECT and not ASSERT, so one wrong sentence doesn't hide the results of the cases after
        // it.
        EXPECT_EQ(outcome(c.text), c.expected);
    }
}

// The kept-resource and compute-pass sentences as the manifest reading gives them: a
// written value between the sentence's quotes has its own quotes and backslashes
// escaped.
TEST(ShaderManifest, ResourceAndPassRefusals) {
    // Writes a resource kept with the view. `keep` is added last, so `rest` must not set it, and a
    // resource kept with the world is written out by hand in its case. The default `rest` is a
    // valid full-size texture, which leaves the name as the only thing in question. `name` goes
    // into the TOML unescaped.
    auto texture = [](std::string const& name, std::string const& rest = "format = \"rgba16float\"\nscale = 1\n") {
        return "[[resource]]\nname = \"" + name + "\"\n" + rest + "keep = \"view\"\n";
    };
    // Writes a compute pass that runs before the world. The default grid is a single invocation,
    // so cases about `reads` and `writes` stay far from the dispatch limits. The file is fixed,
    // which is why the expected sentences for these passes start with "w.wgsl: ".
    auto before_world = [](std::string const& rest, std::string const& grid = "dispatch = [1, 1, 1]\nworkgroup = [1, 1, 1]\n") {
        return "[[before_world]]\nfile = \"w.wgsl\"\n" + grid + rest;
    };
    // A grid sized by the picture, counted at 3840×2160. Groups of 8 by 8 divide that exactly into
    // 480 by 270, so nothing is added by rounding up and one pass costs 8294400 invocations.
    std::string const pixels = "dispatch = \"pixels\"\nworkgroup = [8, 8, 1]\n";
    // A plain drawing pass to end the chain. The last [[post]] entry has to draw the picture, so a
    // pass with an `output` or a compute pass placed last would be refused for that and not for
    // the rule under test.
    std::string const last = "[[post]]\nfile = \"last.wgsl\"\n";
    struct Case {
        std::string sections;
        // The sentence without "varneth-shaders.toml: ", which the loop below puts in front.
        std::string expected;
    };
    // Two levels of escaping meet here. The C++ text rgba\\\\8 puts rgba\\8 in the TOML, which
    // stands for the value rgba\8, and the sentence prints it escaped again as rgba\\8. On sizes,
    // 20 bytes is no whole number of 16-byte vec4<f32>s. `dispatch` counts invocations, not
    // workgroups: 8192 × 8192 is 67108864, above the 33554432 one dispatch may run. In the last
    // case four passes before the world and five [[post]] passes share one budget: 9 × 8294400 =
    // 74649600 is over 67108864, while eight would come to 66355200 and fit.
    Case const cases[] = {
        {R"([[resource]]
name = "t"
format = "rgba16float"
scale = 1
keep = "W\"x"
)",
         R"(resource "t": keep "W\"x": view or world)"},
        {texture("frame"),
         R"(resource "frame" is not a free WGSL name ([a-z][a-z0-9_]*, at most 32, and "frame_previous" free too))"},
        {texture("compute"), R"(resource "compute": the name is the compute function's)"},
        {texture("b", "buffer = 16\nelement = \"vec3<f32>\"\n"),
         R"(resource "b": element "vec3<f32>": u32, atomic<u32>, f32, vec4<u32> or vec4<f32>)"},
        {texture("b", "buffer = 20\nelement = \"vec4<f32>\"\n"),
         R"(resource "b": buffer = 20: a whole number of vec4<f32>s, at least one)"},
        {texture("t", "format = \"rgba\\\\8\"\nscale = 1\n"),
         R"(resource "t": format "rgba\\8": rgba16float, r32float, rgba32float, rgba32uint or r32uint)"},
        {texture("t", "format = \"r32float\"\nsize = [0, 16]\n"), R"(resource "t": size [0, 16]: at least 1 texel a side)"},
        {texture("t", "format = \"r32float\"\nscale = 0.3\n"), R"(resource "t": scale 0.3 is not one of [1.0, 0.5, 0.25])"},
        {texture("a") + texture("a_previous"), R"(resource "a_previous" is declared twice, or as another's _previous)"},
        {R"([[resource]]
name = "w"
format = "r32float"
size = [4, 4]
keep = "world"
)",
         R"(a keep = "world" resource needs [kept] reach: how far a teleport clears it)"},
        {"[[options]]\nid = \"seed\"\nname = \"S\"\ntype = \"bool\"\ndefault = true\nresets = \"view\"\n",
         R"(option "seed": resets, with no [[resource]] to clear)"},
        {texture("t") + "[[options]]\nid = \"seed\"\nname = \"S\"\ntype = \"bool\"\ndefault = true\nresets = \"a\\\\b\"\n",
         R"(option resets "a\\b": view or world)"},
        {before_world("reads = [\"q\\\"\"]\n"), R"(w.wgsl: reads "q\"", no [[resource]] or texture's _previous)"},
        {texture("t") + before_world("reads = [\"t_previous\", \"t_previous\"]\n"), R"(w.wgsl: reads "t_previous" twice)"},
        {texture("t") + before_world("writes = [\"t_previous\"]\n"), R"(w.wgsl: writes "t_previous", no [[resource]])"},
        {texture("t") + before_world("writes = [\"t\", \"t\"]\n"), R"(w.wgsl: writes "t" twice: one writer a pass)"},
        {texture("t") + before_world("reads = [\"t\"]\nwrites = [\"t\"]\n"),
         R"(w.wgsl: writes "t" and reads it back: read t_previous, or a buffer)"},
        {texture("t") + "[[post]]\nfile = \"a.wgsl\"\noutput = \"t\"\nreads = [\"t\"]\n" + last,
         R"(a.wgsl: "t" is its output: a pass's attachment is no texture it reads, and the output is its write)"},
        {texture("t", "format = \"r32uint\"\nsize = [4, 4]\n") + "[[post]]\nfile = \"a.wgsl\"\noutput = \"t\"\n" + last,
         R"(a.wgsl: output "t" is an r32uint texture: a pass draws floats, so only a compute pass writes one)"},
        {texture("t") + "[[post]]\nfile = \"a.wgsl\"\noutput = \"t_previous\"\n" + last,
         R"(a.wgsl: output "t_previous" is last frame's: nothing writes it)"},
        {before_world("", "dispatch = [8192, 8192, 1]\nworkgroup = [8, 8, 1]\n"),
         "w.wgsl: 67108864 invocations (whole workgroups, \"pixels\" counted at 3840×2160); a dispatch may run "
         "33554432"},
        {before_world("", pixels) + before_world("", pixels) + before_world("", pixels) + before_world("", pixels) +
             "[[post]]\nfile = \"c.wgsl\"\ncompute = true\n" + pixels + "[[post]]\nfile = \"c.wgsl\"\ncompute = true\n" +
             pixels + "[[post]]\nfile = \"c.wgsl\"\ncompute = true\n" + pixels +
             "[[post]]\nfile = \"c.wgsl\"\ncompute = true\n" + pixels + "[[post]]\nfile = \"c.wgsl\"\ncompute = true\n" +
             pixels + last,
         "the compute passes run 74649600 invocations a frame (whole workgroups, \"pixels\" counted at 3840×2160); a "
         "pack may run 67108864"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.sections);
        // The sky section comes first so that the stage rule is met. `sections` follows the open
        // [sky] table, so each case has to begin with a header.
        EXPECT_EQ(outcome(k_head + k_sky + c.sections), "varneth-shaders.toml: " + c.expected);
    }
}

// Calls the option check directly, so the sentences have no file prefix and no "option {id}: ".
// The rules about how options relate to each other, such as an id declared twice, belong to the
// whole reader and are not reached here.
TEST(ShaderManifest, OptionChecks) {
    // Turns the keys of one option into the outcome of its check. The [[options]] header and
    // `name` are already written, so a body must not repeat `name` or open another table.
    auto option = [](std::string const& body) {
        auto raw = read_raw_manifest(k_head + k_sky + "[[options]]\nname = \"N\"\n" + body);
        // The message after << is evaluated only when the expectation fails, so error() isn't
        // called on a good result. ASSERT_TRUE can't be used here, because it returns nothing and
        // this lambda returns a string; the next line does the early exit.
        EXPECT_TRUE(raw) << raw.error().message;
        if (!raw) return std::string();
        // Only the raw record is needed, so manifest rules that would refuse the text elsewhere
        // don't get in the way.
        auto checked = check_option(raw->options.at(0));
        return checked ? std::string("passes") : checked.error();
    };
    struct Case {
        std::string body;
        std::string expected;
    };
    // Numbers are judged by how they are written as well as by value: 5.0 is refused for an int
    // though it is whole, while a float takes 0 and 1 as bounds. 3000000000 is above the 32-bit
    // maximum of 2147483647, and 1e39 is above the largest float, about 3.4e38. A range of 3 to 3
    // is refused because min has to be strictly below max, and a step of 2 because the range 0 to
    // 1 is only 1 wide. A choice of one blank counts as empty. Unlike a pack id, an option id may
    // have capitals.
    Case const cases[] = {
        {"id = \"n\"\ntype = \"int\"\nmin = 0\nmax = 10\ndefault = 5\n", "passes"},
        {"id = \"n\"\ntype = \"int\"\nmin = 0\nmax = 10\ndefault = 5.0\n", "5.0 is not a 32-bit integer"},
        {"id = \"n\"\ntype = \"int\"\nmin = 0\nmax = 3000000000\ndefault = 5\n", "3000000000 is not a 32-bit integer"},
        {"id = \"n\"\ntype = \"int\"\nmin = 0\nmax = 10\ndefault = 5\nstep = 1\n", "step doesn't apply to type = \"int\""},
        {"id = \"n\"\ntype = \"int\"\nmin = 3\nmax = 3\ndefault = 3\n", "needs min < max and default in [3, 3]"},
        {"id = \"n\"\ntype = \"float\"\nmin = 0\nmax = 1\ndefault = 0.5\nstep = 2\n", "step 2 is not in (0, max - min]"},
        {"id = \"n\"\ntype = \"float\"\nmin = 1e39\nmax = 1\ndefault = 0.5\n", "1000000000000000000000000000000000000000.0 is not a finite 32-bit number"},
        {"id = \"n\"\ntype = \"bool\"\ndefault = \"true\"\n", "default must be true or false"},
        {"id = \"n\"\ntype = \"bool\"\ndefault = true\nmin = 1\n", "min/max doesn't apply to type = \"bool\""},
        {"id = \"n\"\ntype = \"choice\"\nvalues = [\"a\"]\ndefault = \"a\"\n", "needs 2 to 32 values"},
        {"id = \"n\"\ntype = \"choice\"\nvalues = [\"a\", \"a\"]\ndefault = \"a\"\n", "values must be distinct and not empty"},
        {"id = \"n\"\ntype = \"choice\"\nvalues = [\"a\", \" \"]\ndefault = \"a\"\n", "values must be distinct and not empty"},
        {"id = \"n\"\ntype = \"choice\"\nvalues = [\"a\", \"b\"]\ndefault = \"c\"\n", "default must be one of the values"},
        {"id = \"Quality_2\"\ntype = \"bool\"\ndefault = true\n", "passes"},
        {"id = \"2fast\"\ntype = \"bool\"\ndefault = true\n",
         "the id must be a WGSL identifier: a letter, then letters, digits or _, up to 64, not starting with varneth_"},
        {"id = \"n\"\ntype = \"text\"\ndefault = true\n", "type \"text\" is not bool, float, int or choice"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.body);
        EXPECT_EQ(option(c.body), c.expected);
    }
    // A float option with no `step` is accepted and gets one filled in, which the table above
    // can't show because it only sees "passes".
    auto raw = read_raw_manifest(k_head + k_sky + "[[options]]\nid = \"f\"\nname = \"F\"\ntype = \"float\"\nmin = 0\n"
                                                  "max = 1\ndefault = 0.5\n");
    // ASSERT stops the test here, since the lines below use the value without looking again.
    ASSERT_TRUE(raw);
    auto checked = check_option(raw->options[0]);
    ASSERT_TRUE(checked);
    // std::get throws if the option was stored as another kind, so this line checks the kind too.
    // For a range of 0 to 1 the filled-in step is 0.01, compared with a tolerance of a few units
    // in the last place.
    EXPECT_FLOAT_EQ(std::get<FloatOption>(checked->kind).step, 0.01f);
}

// Pages are checked through the whole reader, because their rules need the options as well: an
// item names either an option or, after "page:", another page.
TEST(ShaderManifest, PageChecks) {
    // One option shared by all the cases. Once a pack has pages, this option has to be on one that
    // can be reached, so a case that leaves "a" out is refused for it.
    std::string const options = "[[options]]\nid = \"a\"\nname = \"A\"\ntype = \"bool\"\ndefault = true\n";
    struct Case {
        std::string pages;
        std::string expected;
    };
    // The first page listed is where the settings start. Empty items are blanks and may repeat,
    // while a link may be on a page once. A page without items is fine if something links to it,
    // as "more" shows; "lost" has no link and is refused. In the case with an empty "main", the
    // page itself is in order and the refusal is about option "a". With no pages at all, the same
    // option is accepted.
    Case const cases[] = {
        {"[[pages]]\nid = \"main\"\nname = \"Main\"\nitems = [\"a\", \"\", \"\", \"page:more\"]\n"
         "[[pages]]\nid = \"more\"\nname = \"More\"\nitems = []\n",
         "reads"},
        {"[[pages]]\nid = \"main\"\nname = \"Main\"\nitems = [\"a\", \"page:more\", \"page:more\"]\n"
         "[[pages]]\nid = \"more\"\nname = \"More\"\nitems = []\n",
         "varneth-shaders.toml: page \"main\": \"page:more\" is on the page twice"},
        {"[[pages]]\nid = \"main\"\nname = \"Main\"\nitems = [\"a\", \"page:main\"]\n",
         "varneth-shaders.toml: page \"main\": links to itself"},
        {"[[pages]]\nid = \"main\"\nname = \"Main\"\nitems = [\"a\"]\n[[pages]]\nid = \"lost\"\nname = \"L\"\nitems = []\n",
         "varneth-shaders.toml: page \"lost\" can't be reached from the first page, \"main\""},
        {"[[pages]]\nid = \"main\"\nname = \"Main\"\nitems = []\n",
         "varneth-shaders.toml: option \"a\" is on no page the settings reach"},
        {"", "reads"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.pages);
        EXPECT_EQ(outcome(k_head + k_sky + options + c.pages), c.expected);
    }
}

// Covers both promises of the list, order and no repeats, with one file named twice.
TEST(ShaderManifest, WgslFilesInOrderEachOnce) {
    // "common.wgsl" is in `shared` and again in the sky's `files`. `shared` is a top-level key, so
    // it has to come before the [sky] header.
    auto manifest = read_shader_manifest(k_head + "shared = [\"common.wgsl\"]\n[sky]\nfile = \"sky.wgsl\"\n"
                                                  "files = [\"common.wgsl\"]\n[entity]\nfile = \"e.wgsl\"\n");
    ASSERT_TRUE(manifest) << manifest.error();
    // The shared file keeps its first place and is not listed again before "sky.wgsl". The entity
    // file comes last, as the stage order has sky before entity. Comparing whole vectors catches
    // an extra entry as well as a wrong order.
    EXPECT_EQ(wgsl_files(*manifest), (std::vector<std::string>{"common.wgsl", "sky.wgsl", "e.wgsl"}));
}

}  // namespace
}  // namespace varneth::shader_api
