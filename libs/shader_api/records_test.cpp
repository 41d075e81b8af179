/*
 * Pins down what reading manifest text yields: the exact message for text that is refused and the
 * field values for text that is accepted. Tables of cases go through `failure`, which turns either
 * outcome into one string to compare. Many cases append a section to `k_head`, which reads by
 * itself, so the added text alone decides the result. Other checks read one larger manifest and
 * inspect its records, or read just the identity through `read_declared`. The tests change no
 * shared state, so they can run in any order.
 */
#include "shader_api/records.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "support/pack_head_fixture.hpp"

namespace varneth::shader_api {
namespace {

// The reader's message alone (the last line of its report).
std::string failure(std::string const& text) {
    auto raw = read_raw_manifest(text);
    // Success becomes the word "reads", so one table can mix accepted and refused text. If a case
    // meant to read is refused, the comparison prints the message that came back.
    if (raw) return "reads";
    return raw.error().message;
}

// The one test that pins the whole report, so a change to its layout shows up here and not in the
// message tables.
TEST(ShaderManifestRecords, SchemaInCapitalsGivesTheWholeReport) {
    // Key names are case-sensitive, so `Schema` is not `schema`. The required keys are missing
    // too, yet the unknown key is the failure reported.
    auto raw = read_raw_manifest("Schema = 1");
    ASSERT_FALSE(raw);
    // The six carets match the six letters of `Schema`. The field list follows the order of the
    // members of `Raw`, so a key added, renamed or moved there must change here and in
    // `k_every_key`.
    EXPECT_EQ(manifest_read_failure(raw.error()),
              "varneth-shaders.toml: TOML parse error at line 1, column 1\n"
              "  |\n"
              "1 | Schema = 1\n"
              "  | ^^^^^^\n"
              "unknown field `Schema`, expected one of `schema`, `id`, `name`, `version`, `api`, `description`, "
              "`authors`, `license`, `shared`, `sky`, `material`, `vertex`, `weather`, `post`, `tonemap`, `entity`, "
              "`frame`, `options`, `pages`, `tags`, `materials`, `textures`, `lights`, `particle_lights`, `budget`, "
              "`reflection`, `shadow`, `displacement`, `ray_tracing`, `motion`, `post_opaque`, `kept`, `resource`, "
              "`before_world`");
}

TEST(ShaderManifestRecords, TheSmallestManifestTakesEveryDefault) {
    auto raw = read_raw_manifest(k_head);
    // The lines below reach into the result, so a failed read has to end the test here; an EXPECT
    // would let it run on without a value.
    ASSERT_TRUE(raw) << raw.error().message;
    EXPECT_EQ(raw->schema, 1u);
    EXPECT_EQ(raw->description, "");
    // An absent key leaves the optional empty. That differs from `license = ""`, which the next
    // test's table shows is also accepted.
    EXPECT_FALSE(raw->license);
    EXPECT_FALSE(raw->sky);
    EXPECT_TRUE(raw->post.empty());
    EXPECT_FALSE(raw->post_opaque);
    // `budget` is a plain member of `Raw`, not an optional, so a manifest without the section
    // shows only as an empty `gpu_ms`.
    EXPECT_FALSE(raw->budget.gpu_ms);
    // `Motion` has no fields, so whether the optional is filled is all that this section can say.
    EXPECT_FALSE(raw->motion);
}

// Covers required keys, integer ranges and the shapes a section may take. Reading checks type and
// range only: `schema = 2` reads although the other manifests here use 1, because judging the
// number is not the reader's job.
TEST(ShaderManifestRecords, TopLevelRules) {
    struct Case {
        std::string text;
        std::string message;
    };
    // Keys are met in alphabetical order and the first failure ends the read: with `zzz` and a bad
    // `[sky]`, the error is about `sky`. A section may also be an array that fills the fields in
    // declaration order, so `sky = ["sky.wgsl"]` sets `file`. That explains `[[sky]]`: it is an
    // array holding one table, and the table lands on `file`, which wants a string. A date reaches
    // a struct as a table with one private key, hence the odd field name for `shadow`.
    Case const cases[] = {
        {"schema = 1\nid = \"p\"\nversion = \"1\"\n", "missing field `name`"},
        {k_head + "zzz = 1\n[sky]\nfile = 1\n", "invalid type: integer `1`, expected a string"},
        {"schema = -1\nid = \"p\"\nname = \"P\"\nversion = \"1\"\napi = \"0.2\"\n",
         "invalid value: integer `-1`, expected u32"},
        {"schema = 4294967296\nid = \"p\"\nname = \"P\"\nversion = \"1\"\napi = \"0.2\"\n",
         "invalid value: integer `4294967296`, expected u32"},
        {"schema = 2\nid = \"p\"\nname = \"P\"\nversion = \"1\"\napi = \"0.2\"\n", "reads"},
        {k_head + "license = \"\"\n", "reads"},
        {k_head + "authors = \"me\"\n", "invalid type: string \"me\", expected a sequence"},
        {k_head + "[frame]\npost_opaque = true\n",
         "unknown field `post_opaque`, expected one of `blend`, `primaries`, `fog`, `jitter`"},
        {k_head + "[post]\nfile = \"p.wgsl\"\n", "invalid type: map, expected a sequence"},
        {k_head + "[[sky]]\nfile = \"s.wgsl\"\n", "invalid type: map, expected a string"},
        {k_head + "sky = [\"sky.wgsl\"]\n", "reads"},
        {k_head + "sky = []\n", "invalid length 0, expected struct Stage with 18 elements"},
        {k_head + "[budget]\n", "reads"},
        {k_head + "shadow = 1979-05-27\n", "unknown field `$__toml_private_datetime`, expected one of `resolution`, "
                                          "`distance`, `solid_materials`, `option`, `resolution_option`, "
                                          "`distance_option`"},
    };
    for (auto const& c : cases) {
        // Every case fails at the same source line, so the trace is what tells which text was
        // being read.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(failure(c.text), c.message);
    }
}

// Covers the fields of a stage, the forms of `dispatch` and `jitter`, and array forms that are too
// short.
TEST(ShaderManifestRecords, StageFrameAndBudget) {
    struct Case {
        std::string section;
        std::string message;
    };
    // `dispatch` and `workgroup` treat length differently. `dispatch` must have exactly three
    // cells, and a wrong shape or range gives its own fixed message. `workgroup` takes the first
    // three elements and ignores the rest unread, so `[8, 8, 1, "x"]` reads. The size of an
    // integer also matters in `dispatch`: 4294967296 is one past u32 and gets the fixed message,
    // but 9223372036854775808 is one past the signed 64-bit range and fails with a different one.
    Case const cases[] = {
        {"[sky]\nname = \"s\"\n", "missing field `file`"},
        {"[[post]]\nfile = \"p.wgsl\"\nCompute = true\n",
         "unknown field `Compute`, expected one of `file`, `files`, `name`, `fog`, `coverage`, `surface`, `clouds`, "
         "`sun`, `moon`, `stars`, `sun_path_rotation`, `scale`, `output`, `compute`, `dispatch`, `workgroup`, "
         "`reads`, `writes`"},
        {"[[post]]\nfile = \"p.wgsl\"\ndispatch = \"pixels\"\n", "reads"},
        {"[[post]]\nfile = \"p.wgsl\"\ndispatch = [64, 64, 1]\n", "reads"},
        {"[[post]]\nfile = \"p.wgsl\"\ndispatch = \"Pixels\"\n", "dispatch is \"pixels\" or [x, y, z] cells"},
        {"[[post]]\nfile = \"p.wgsl\"\ndispatch = [64, 64]\n", "dispatch is \"pixels\" or [x, y, z] cells"},
        {"[[post]]\nfile = \"p.wgsl\"\ndispatch = [1, 2, 3, 4]\n", "dispatch is \"pixels\" or [x, y, z] cells"},
        {"[[post]]\nfile = \"p.wgsl\"\ndispatch = [-1, 1, 1]\n", "dispatch is \"pixels\" or [x, y, z] cells"},
        {"[[post]]\nfile = \"p.wgsl\"\ndispatch = [1.5, 1, 1]\n", "dispatch is \"pixels\" or [x, y, z] cells"},
        {"[[post]]\nfile = \"p.wgsl\"\ndispatch = [4294967296, 1, 1]\n", "dispatch is \"pixels\" or [x, y, z] cells"},
        {"[[post]]\nfile = \"p.wgsl\"\ndispatch = [9223372036854775808, 1, 1]\n", "u64 value was too large"},
        {"[[post]]\nfile = \"p.wgsl\"\ndispatch = 99999999999999999999\n",
         "invalid type: integer `99999999999999999999` as i128, expected any valid TOML value"},
        {"[[post]]\nfile = \"p.wgsl\"\nworkgroup = [8, 8]\n", "invalid length 2, expected an array of length 3"},
        {"[[post]]\nfile = \"p.wgsl\"\nworkgroup = [8, 8, -1]\n", "invalid value: integer `-1`, expected u32"},
        {"[[post]]\nfile = \"p.wgsl\"\nworkgroup = [8, 8, 1, \"x\"]\n", "reads"},
        {"[[post]]\nfile = \"p.wgsl\"\ncompute = 1\n", "invalid type: integer `1`, expected a boolean"},
        {"[sky]\nfile = \"s.wgsl\"\nsun_path_rotation = \"x\"\n", "invalid type: string \"x\", expected f32"},
        {"frame = [\"linear\", \"bt2020\"]\n", "invalid length 2, expected struct RawFrame with 4 elements"},
        {"[frame]\njitter = 1\n", "data did not match any variant of untagged enum RawJitter"},
        {"budget = []\n", "invalid length 0, expected struct RawBudget with 1 element"},
        {"sky = 3\n", "invalid type: integer `3`, expected struct Stage"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.section);
        // The section follows `k_head` directly, so a bare key such as `sky = 3` still lands at
        // the top level. This holds only while `k_head` leaves no table open at its end.
        EXPECT_EQ(failure(k_head + c.section), c.message);
    }
    // Integers are written where the records hold floating point: 45 must arrive as 45.0f and 4 as
    // 4.0.
    auto raw = read_raw_manifest(k_head + "[sky]\nfile = \"sky.wgsl\"\nsun = false\nsun_path_rotation = 45\n"
                                          "[frame]\njitter = \"taa\"\n[budget]\ngpu_ms = 4\n");
    ASSERT_TRUE(raw) << raw.error().message;
    // Compares the optional itself, so an absent key would fail here: an empty optional is not
    // equal to `false`. The next line checks the other side, where `moon` was not written and
    // stays empty.
    EXPECT_EQ(raw->sky->sun, false);
    EXPECT_FALSE(raw->sky->moon);
    EXPECT_EQ(raw->sky->sun_path_rotation, 45.0f);
    EXPECT_FALSE(raw->sky->compute);
    // `std::get` throws if the variant holds the other type, so this also checks that a string
    // became an option id and not a flag.
    EXPECT_EQ(std::get<OptionId>(*raw->frame->jitter).id, "taa");
    EXPECT_EQ(raw->budget.gpu_ms, 4.0);
}

// Covers the list sections. A default in the C++ struct does not make a key optional:
// `RawKept::reach` starts at 0, yet `[kept]` without `reach` is refused.
TEST(ShaderManifestRecords, OptionsPagesTexturesResources) {
    struct Case {
        std::string section;
        std::string message;
    };
    // When several required keys are missing, the one declared first is named: a resource with
    // only `format` lacks both `name` and `keep`, and `name` is reported. In array form, the
    // length in the message is the position of the first field that cannot be left out. For
    // `["fast", "Fast"]`, `description` at index 2 falls back to its default and `type` at index 3
    // does not, so the message says 3 although two elements were given.
    Case const cases[] = {
        {"[[options]]\nid = \"a\"\nname = \"A\"\ntype = \"int\"\n", "missing field `default`"},
        {"[[options]]\nid = \"a\"\nname = \"A\"\ntype = \"int\"\nDefault = 1\n",
         "unknown field `Default`, expected one of `id`, `name`, `description`, `type`, `default`, `min`, `max`, "
         "`step`, `values`, `resets`"},
        {"[[options]]\nid = \"a\"\nname = \"A\"\ntype = \"int\"\ndefault = \"3\"\n", "reads"},
        {"[[options]]\nid = \"a\"\nname = \"A\"\ntype = \"choice\"\ndefault = 1\nvalues = [1, 2]\n",
         "invalid type: integer `1`, expected a string"},
        {"[[options]]\nid = \"a\"\nname = \"A\"\ntype = \"int\"\ndefault = 0\nmax = 9223372036854775808\n",
         "u64 value was too large"},
        {"options = [[\"fast\", \"Fast\"]]\n", "invalid length 3, expected struct RawOption with 10 elements"},
        {"[[pages]]\nid = \"main\"\nname = \"Main\"\n", "missing field `items`"},
        {"[[pages]]\nid = \"main\"\nname = \"Main\"\nitems = []\ncolumns = 300\n",
         "invalid value: integer `300`, expected u8"},
        {"[[pages]]\nid = \"main\"\nname = \"Main\"\nitems = []\ncolumns = -1\n",
         "invalid value: integer `-1`, expected u8"},
        {"pages = [[\"main\", \"Main\", \"\", 2, [\"fast\"]]]\n", "reads"},
        {"[[textures]]\nid = \"noise\"\n", "missing field `file`"},
        {"textures = [[\"noise\", \"tex/noise.png\"]]\n", "reads"},
        {"[[resource]]\nname = \"history\"\n", "missing field `keep`"},
        {"[[resource]]\nformat = \"r32float\"\n", "missing field `name`"},
        {"[[resource]]\nname = \"h\"\nkeep = \"view\"\nsize = [256]\n",
         "invalid length 1, expected an array of length 2"},
        {"[[resource]]\nname = \"h\"\nkeep = \"view\"\nbuffer = 1.5\n", "invalid type: floating point `1.5`, expected u64"},
        {"[[resource]]\nname = \"h\"\nkeep = \"view\"\nbuffer = -16\n", "invalid value: integer `-16`, expected u64"},
        {"[kept]\n", "missing field `reach`"},
        {"[kept]\nreach = 1\nfar = 2\n", "unknown field `far`, expected `reach`"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.section);
        EXPECT_EQ(failure(k_head + c.section), c.message);
    }
}

// Options and pages as written: defaults filled, kinds kept, nothing judged.
TEST(ShaderManifestRecords, OptionAndPageFieldsAsRead) {
    // The first option has only its required keys, to show what stays empty. The second has values
    // that do not suit each other, to show that the reader passes them on.
    auto raw = read_raw_manifest(k_head +
                                 "[[options]]\nid = \"a\"\nname = \"A\"\ntype = \"float\"\ndefault = 1\n"
                                 "[[options]]\nid = \"b\"\nname = \"B\"\ntype = \"choice\"\ndefault = \"x\"\n"
                                 "values = []\nstep = 1\nmin = \"low\"\n"
                                 "[[pages]]\nid = \"main\"\nname = \"Main\"\nitems = [\"a\", \"page:more\"]\n");
    ASSERT_TRUE(raw) << raw.error().message;
    ASSERT_EQ(raw->options.size(), 2u);
    auto const& plain = raw->options[0];
    EXPECT_EQ(plain.description, "");
    // The option's type is "float" but its default was written as `1`, and it must stay an
    // integer: the value keeps the kind it had in the text.
    ASSERT_NE(plain.default_value.as_integer(), nullptr);
    EXPECT_FALSE(plain.min || plain.max || plain.step || plain.values || plain.resets);
    auto const& choice = raw->options[1];
    // `values = []` gives a filled optional with an empty list, while the first option, without
    // the key, has an empty optional. Later code can tell the two apart.
    ASSERT_TRUE(choice.values);
    EXPECT_TRUE(choice.values->empty());
    // Unlike `min` and `max`, `step` is a plain number in the record, so the integer `1` is
    // converted to 1.0.
    EXPECT_EQ(choice.step, 1.0);
    ASSERT_TRUE(choice.min);
    // The pointer is null when the value is of another kind, so it must be checked before the next
    // line follows it.
    ASSERT_NE(choice.min->as_string(), nullptr);
    EXPECT_EQ(*choice.min->as_string(), "low");
    ASSERT_EQ(raw->pages.size(), 1u);
    EXPECT_EQ(raw->pages[0].columns, 2u);
    EXPECT_EQ(raw->pages[0].description, "");
    EXPECT_EQ(raw->pages[0].items, (std::vector<std::string>{"a", "page:more"}));
    // `type` is missing as well, but `id` is declared first and is the one named.
    EXPECT_EQ(failure(k_head + "[[options]]\nname = \"A\"\ndefault = 1\n"), "missing field `id`");
}

// Covers the sections for lighting, materials and effects, and how the list of expected names
// changes with the number of fields: none, one, two joined by "or", or "one of" for more.
TEST(ShaderManifestRecords, LightingMaterialAndEffects) {
    struct Case {
        std::string section;
        std::string message;
    };
    // `displacement` shows the length rule for array forms. `distance` and `cells` have defaults,
    // but `option` at index 2 must be present, so `[]` and `[8.0, 32]` both report length 2. With
    // four elements the missing one is `steps_option` at index 4, and only all five read. `motion`
    // has no fields, so its array form ignores whatever it holds, while a key or a boolean is
    // still refused. A whole number written as `2048.0` is not taken for a u32.
    Case const cases[] = {
        {"[shadow]\nresolution = 2048.0\n", "invalid type: floating point `2048.0`, expected u32"},
        {"[shadow]\nsolid_materials = [3, -1]\n", "invalid value: integer `-1`, expected u32"},
        {"displacement = [8.0, 32]\n", "invalid length 2, expected struct RawDisplacement with 5 elements"},
        {"displacement = []\n", "invalid length 2, expected struct RawDisplacement with 5 elements"},
        {"displacement = [8.0, 32, \"a\", \"b\"]\n", "invalid length 4, expected struct RawDisplacement with 5 elements"},
        {"displacement = [8.0, 32, \"a\", \"b\", \"c\"]\n", "reads"},
        {"reflection = []\n", "reads"},
        {"[reflection]\nOption = \"x\"\n", "unknown field `Option`, expected `option`"},
        {"motion = [1, \"x\"]\n", "reads"},
        {"[motion]\nenabled = true\n", "unknown field `enabled`, there are no fields"},
        {"motion = true\n", "invalid type: boolean `true`, expected struct Motion"},
        {"[ray_tracing]\nlights = 1\n", "invalid type: integer `1`, expected a boolean"},
        {"[ray_tracing]\nlight = true\n", "unknown field `light`, expected `lights` or `step`"},
        {"[[materials]]\nsprites = []\n", "missing field `id`"},
        {"[[materials]]\nid = -1\n", "invalid value: integer `-1`, expected u32"},
        {"[[tags]]\nid = \"wet\"\n", "missing field `sprites`"},
        {"[[tags]]\n", "missing field `id`"},
        {"[[lights]]\ncolor = [1, 0.5]\nblocks = [\"torch\"]\n", "invalid length 2, expected an array of length 3"},
        {"[[lights]]\ncolor = [1, 0.5, 0.2, \"x\"]\nblocks = [\"torch\"]\n", "reads"},
        {"[[lights]]\ncolor = [1, \"x\", 0.2]\nblocks = [\"torch\"]\n", "invalid type: string \"x\", expected f32"},
        {"lights = [[[1, 1, 1]]]\n", "invalid length 1, expected struct LightColor with 2 elements"},
        {"[[particle_lights]]\ncolor = [1, 1, 1]\n", "missing field `particles`"},
        {"[[particle_lights]]\nparticles = [\"flame\"]\nreach = \"far\"\ncolor = \"red\"\n",
         "invalid type: string \"red\", expected an array of length 3"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.section);
        EXPECT_EQ(failure(k_head + c.section), c.message);
    }
    // A section header with nothing under it still fills the optional, with defaults inside.
    // `[shadow]` sets one field to show that the others keep theirs.
    auto raw = read_raw_manifest(k_head + "[shadow]\ndistance = 64\n[displacement]\n[ray_tracing]\n");
    ASSERT_TRUE(raw) << raw.error().message;
    EXPECT_EQ(raw->shadow->resolution, 2048u);
    EXPECT_EQ(raw->shadow->distance, 64.0f);
    EXPECT_EQ(raw->displacement->cells, 16u);
    EXPECT_FALSE(raw->ray_tracing->lights);
}

// The tail of the message for an unknown top-level key; a case puts "unknown field `x`, " in
// front. The names must stay in the order the reader lists them.
std::string const k_every_key =
    "expected one of `schema`, `id`, `name`, `version`, `api`, `description`, `authors`, `license`, `shared`, `sky`, "
    "`material`, `vertex`, `weather`, `post`, `tonemap`, `entity`, `frame`, `options`, `pages`, `tags`, `materials`, "
    "`textures`, `lights`, `particle_lights`, `budget`, `reflection`, `shadow`, `displacement`, `ray_tracing`, "
    "`motion`, `post_opaque`, `kept`, `resource`, `before_world`";

// The edge cases of the record rules, section by section: whole manifests, since some
// of them are about what is missing at the top.
TEST(ShaderManifestRecords, EdgeCasesOfTheRecordRules) {
    struct Case {
        std::string text;
        std::string message;
    };
    // The required keys without `schema`, for cases that write their own `schema` or leave it out.
    // `k_head` cannot serve there, since TOML forbids defining a key twice.
    std::string const identity = "id = \"p\"\nname = \"P\"\nversion = \"1\"\napi = \"0.2\"\n";
    std::string tags;
    // Makes 33 entries, `t0` to `t32`, that share one sprite; the case using them expects the
    // reader to accept them all.
    for (int i = 0; i < 33; ++i) tags += "[[tags]]\nid = \"t" + std::to_string(i) + "\"\nsprites = [\"s\"]\n";
    // Order decides many of these. `alpha` is reported before `zeta` though written after it. In
    // `[[lights]]` with a bad `color`, an extra `aa` is met before `color` and wins, while an
    // extra `zz` comes too late. Missing keys are looked for after the keys present have been
    // read, so `zz` is reported even when `id` is absent. Zero sizes, two materials with the same
    // id, and `columns = 0` all read, because these are questions of value and not of form.
    Case const cases[] = {
        // The reading rules and the small records.
        {k_head + "zeta = 1\nalpha = 2\n", "unknown field `alpha`, " + k_every_key},
        {"schema = 1\nname = \"P\"\nversion = \"1\"\napi = \"0.2\"\nzz = 1\n", "unknown field `zz`, " + k_every_key},
        {k_head + "[budget]\ngpu_ms = \"3\"\n", "invalid type: string \"3\", expected f64"},
        {k_head + "[budget]\ngpu = 3\n", "unknown field `gpu`, expected `gpu_ms`"},
        {k_head + "budget = [2.5, 1]\n", "reads"},
        {k_head + "motion = []\n", "reads"},
        {k_head + "motion = 1979-05-27T07:32:00Z\n", "unknown field `$__toml_private_datetime`, there are no fields"},
        {"schema = 4294967295\n" + identity, "reads"},
        // The top level.
        {"", "missing field `schema`"},
        {"schema = 1\n", "missing field `id`"},
        {identity + "zz = 1\n", "unknown field `zz`, " + k_every_key},
        {k_head + "post_opaque = \"yes\"\n", "invalid type: string \"yes\", expected a boolean"},
        {"schema = 1.0\n" + identity, "invalid type: floating point `1.0`, expected u32"},
        // Stages and the frame.
        {k_head + "[sky]\nname = \"s\"\nzz = 1\n",
         "unknown field `zz`, expected one of `file`, `files`, `name`, `fog`, `coverage`, `surface`, `clouds`, `sun`, "
         "`moon`, `stars`, `sun_path_rotation`, `scale`, `output`, `compute`, `dispatch`, `workgroup`, `reads`, "
         "`writes`"},
        {k_head + "[[post]]\nfile = \"p.wgsl\"\ndispatch = 5\n", "dispatch is \"pixels\" or [x, y, z] cells"},
        {k_head + "[[post]]\nfile = \"p.wgsl\"\ndispatch = [0, 0, 0]\n", "reads"},
        {k_head + "[[post]]\nfile = \"p.wgsl\"\nworkgroup = [8, 8, 4294967296]\n",
         "invalid value: integer `4294967296`, expected u32"},
        {k_head + "[[post]]\nfile = \"p.wgsl\"\nscale = \"half\"\n", "invalid type: string \"half\", expected f32"},
        {k_head + "[[post]]\nfile = \"p.wgsl\"\ncompute = true\n", "reads"},
        {k_head + "[[post]]\nfile = \"p.wgsl\"\nFog = true\n",
         "unknown field `Fog`, expected one of `file`, `files`, `name`, `fog`, `coverage`, `surface`, `clouds`, `sun`, "
         "`moon`, `stars`, `sun_path_rotation`, `scale`, `output`, `compute`, `dispatch`, `workgroup`, `reads`, "
         "`writes`"},
        {k_head + "[frame]\njitter = true\nblend = \"sideways\"\n", "reads"},
        {k_head + "[frame]\n", "reads"},
        // Options and pages.
        {k_head + "[[options]]\nname = \"A\"\ndefault = 1\n", "missing field `id`"},
        {k_head + "[[options]]\nid = \"a\"\nname = \"A\"\ntype = \"int\"\ndefault = 1979-05-27\nmin = \"x\"\n", "reads"},
        {k_head + "[[options]]\nid = \"a\"\nname = \"A\"\ntype = \"int\"\ndefault = [1, 2]\n", "reads"},
        {k_head + "[[options]]\nid = \"a\"\nname = \"A\"\ntype = \"float\"\ndefault = 1\nstep = \"x\"\n",
         "invalid type: string \"x\", expected f64"},
        {k_head + "[[pages]]\nid = \"main\"\nname = \"Main\"\nitems = [\"page:x\"]\ncolumns = 0\n", "reads"},
        {k_head + "[[pages]]\nid = \"main\"\nname = \"Main\"\nitems = []\ncolumns = 256\n",
         "invalid value: integer `256`, expected u8"},
        {k_head + "[[pages]]\nid = \"main\"\nname = \"Main\"\nitems = []\ncolumns = 1.0\n",
         "invalid type: floating point `1.0`, expected u8"},
        {k_head + "pages = [[\"main\", \"Main\"]]\n", "invalid length 4, expected struct RawPage with 5 elements"},
        // Resources and textures.
        {k_head + "[[resource]]\nname = \"h\"\nkeep = \"always\"\nbuffer = 0\nformat = \"r32float\"\n", "reads"},
        {k_head + "[[resource]]\nname = \"h\"\nkeep = \"view\"\nsize = [0, 0]\n", "reads"},
        {k_head + "[[textures]]\nid = \"noise\"\nfile = \"n.png\"\n", "reads"},
        // Lighting, shadow and materials.
        {k_head + "[kept]\nreach = 0\n", "reads"},
        {k_head + "[shadow]\nresolution = -1\n", "invalid value: integer `-1`, expected u32"},
        {k_head + "[[lights]]\ncolour = [1, 1, 1]\nblocks = [\"torch\"]\n",
         "unknown field `colour`, expected `color` or `blocks`"},
        {k_head + "[[lights]]\ncolor = \"red\"\nblocks = [\"torch\"]\nzz = 1\n",
         "invalid type: string \"red\", expected an array of length 3"},
        {k_head + "[[lights]]\ncolor = \"red\"\nblocks = [\"torch\"]\naa = 1\n",
         "unknown field `aa`, expected `color` or `blocks`"},
        {k_head + "[[particle_lights]]\n", "missing field `particles`"},
        {k_head + "[[particle_lights]]\nparticles = []\ncolor = [1, 1, 1]\nreach = 4\n", "reads"},
        {k_head + "[[materials]]\nid = 7\ntranslucent = \"yes\"\n", "invalid type: string \"yes\", expected a boolean"},
        {k_head + "[[materials]]\nid = 7\n[[materials]]\nid = 7\n", "reads"},
        {k_head + tags, "reads"},
        {k_head + "displacement = [8.0]\n", "invalid length 2, expected struct RawDisplacement with 5 elements"},
        {k_head + "kept = []\n", "invalid length 0, expected struct RawKept with 1 element"},
        {k_head + "shadow = true\n", "invalid type: boolean `true`, expected struct Shadow"},
        {k_head + "[shadow]\nResolution = 1024\n",
         "unknown field `Resolution`, expected one of `resolution`, `distance`, `solid_materials`, `option`, "
         "`resolution_option`, `distance_option`"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        // The text goes in as it is; putting `k_head` in front, as the section tables do, would
        // define the identity keys twice.
        EXPECT_EQ(failure(c.text), c.message);
    }
}

// Checks what the accepted edge cases turn into, since the tables above show only that they read.
TEST(ShaderManifestRecords, EdgeCasesOfTheValuesRead) {
    // The three array-form keys must stay ahead of the first section header; after it, TOML would
    // make them keys of that section.
    auto raw = read_raw_manifest(k_head +
                                 "budget = [2.5, 1]\n"
                                 "shadow = [1024]\n"
                                 "ray_tracing = [true]\n"
                                 "[[post]]\nfile = \"p.wgsl\"\nworkgroup = [8, 8, 1, 4]\nscale = 1e39\ndispatch = [0, 0, 0]\n"
                                 "[sky]\nfile = \"s.wgsl\"\nsun_path_rotation = 30\n"
                                 "[frame]\njitter = true\n"
                                 "[[options]]\nid = \"a\"\nname = \"A\"\ntype = \"choice\"\ndefault = \"x\"\nvalues = []\nstep = 1\n"
                                 "[[pages]]\nid = \"main\"\nname = \"Main\"\nitems = []\n"
                                 "[[resource]]\nname = \"h\"\nkeep = \"view\"\nsize = [256, 256, 1]\nscale = 1\n"
                                 "[[lights]]\ncolor = [1, 0, 0]\nblocks = [\"torch\"]\n"
                                 "[[particle_lights]]\nparticles = [\"flame\"]\ncolor = [1, 1, 1]\nreach = 1e39\n"
                                 "[[materials]]\nid = 7\n");
    ASSERT_TRUE(raw) << raw.error().message;
    // The array has one element more than `RawBudget` has fields; the first is used and the second
    // is dropped.
    EXPECT_EQ(raw->budget.gpu_ms, 2.5);
    // `[1024]` fills only the first field, so `distance` on the next line keeps its default of
    // 128.
    EXPECT_EQ(raw->shadow->resolution, 1024u);
    EXPECT_EQ(raw->shadow->distance, 128.0f);
    EXPECT_TRUE(raw->ray_tracing->lights);
    EXPECT_FALSE(raw->ray_tracing->step);
    // `at` throws when the list is empty, so a lost entry fails the test instead of reading past
    // the end.
    auto const& post = raw->post.at(0);
    // Four elements were written; the fourth, 4, is dropped without an error.
    EXPECT_EQ(post.workgroup, (std::array<std::uint32_t, 3>{8, 8, 1}));
    // 1e39 is above the largest float, about 3.4e38, and becomes positive infinity instead of a
    // read error. Code that uses these records cannot assume a finite `scale`; `reach` of a
    // particle light behaves the same way below.
    EXPECT_TRUE(std::isinf(*post.scale) && *post.scale > 0);
    // Comparing whole variants also checks that the array form was chosen, not the per-pixel one.
    // Zero cells pass through unchanged.
    EXPECT_EQ(post.dispatch, StageDispatch(std::array<std::uint32_t, 3>{0, 0, 0}));
    EXPECT_EQ(raw->sky->sun_path_rotation, 30.0f);
    EXPECT_EQ(std::get<bool>(*raw->frame->jitter), true);
    auto const& option = raw->options.at(0);
    ASSERT_TRUE(option.values);
    EXPECT_TRUE(option.values->empty());
    EXPECT_EQ(option.step, 1.0);
    EXPECT_FALSE(option.resets);
    EXPECT_EQ(raw->pages.at(0).columns, 2u);
    auto const& resource = raw->resource.at(0);
    // A fixed array of two follows the same rule as `workgroup`: from `[256, 256, 1]` the last
    // element is dropped.
    EXPECT_EQ(resource.size, (std::array<std::uint32_t, 2>{256, 256}));
    EXPECT_EQ(resource.scale, 1.0f);
    EXPECT_FALSE(resource.buffer);
    EXPECT_EQ(raw->lights.at(0).color, (Colour{1.0f, 0.0f, 0.0f}));
    EXPECT_TRUE(std::isinf(raw->particle_lights.at(0).reach));
    EXPECT_EQ(raw->materials.at(0).id, 7u);
    EXPECT_TRUE(raw->materials.at(0).sprites.empty());
    EXPECT_FALSE(raw->materials.at(0).translucent);

    // Skipping a key does not skip parsing its value: `x` is no part of the identity, but its
    // integer is too large to parse and the whole read fails.
    auto declared = read_declared("id = \"p\"\nversion = \"1\"\napi = \"0.2\"\n"
                                  "x = 999999999999999999999999999999999999999999\n");
    ASSERT_FALSE(declared);
    EXPECT_EQ(declared.error().message, "integer number overflowed");
    // None of the three identity keys is present, and the first one declared is named.
    EXPECT_EQ(read_declared("name = \"P\"\n").error().message, "missing field `id`");
    EXPECT_EQ(read_declared("id = \"p\"\nversion = \"1\"\napi = 3\n").error().message,
              "invalid type: integer `3`, expected a string");
    // An unknown key is no error here, while `read_raw_manifest` refuses `Schema`.
    EXPECT_TRUE(read_declared("Schema = 1\nid = \"p\"\nversion = \"1\"\napi = \"0.2\"\n"));
}

TEST(ShaderManifestRecords, DeclaredReadsAnyValidManifestsIdentity) {
    // The full read would refuse this text for `extra`, for `x` in `[sky]` and for the missing
    // `name`, yet the identity can still be read from it.
    auto declared = read_declared("schema = 2\nid = \"p\"\nversion = \"1\"\napi = \"9\"\nextra = { a = 1 }\n[sky]\nx = 1\n");
    ASSERT_TRUE(declared) << declared.error().message;
    EXPECT_EQ(declared->id, "p");
    EXPECT_EQ(read_declared("id = \"p\"\nversion = \"1\"\n").error().message, "missing field `api`");
    EXPECT_EQ(read_declared("id = 1\nversion = \"1\"\napi = \"0.2\"\n").error().message,
              "invalid type: integer `1`, expected a string");
    // The text still has to be valid TOML. Only the refusal is checked here, not its wording.
    EXPECT_FALSE(read_declared("id = \n"));
}

}  // namespace
}  // namespace varneth::shader_api
