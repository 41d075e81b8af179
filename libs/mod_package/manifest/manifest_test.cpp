/*
 * Pins how manifests are read and which words a refusal uses. manifest_from_text reports a fault
 * with its line and column, while manifest_from_table starts from a parsed table and can only name
 * the key. Both give a Manifest whose optional values, defaults and extra keys are then looked at
 * field by field. Further tests call the checks for loop entries, mixin rows, jars and [wasm]
 * directly with hand-built records, where the order of the checks shows more plainly. Rules such
 * as unique ids are not applied by the readers, so some texts accepted here would fail
 * check_manifest.
 */
#include "mod_package/manifest/manifest.hpp"

#include <gtest/gtest.h>

namespace varneth::mod_package::manifest {
namespace {

constexpr std::string_view s_base = "id = \"demo\"\nname = \"Demo\"\nversion = \"1.0.0\"\napi = \"0.2\"\ncapabilities = []\n";
// 128 lower-case hex digits, the form check_jar and check_wasm accept for a sha512.
std::string const s_digest(128, 'a');

// "line:column message" of a refused manifest, or "ok".
std::string manifest_outcome(std::string const& text) {
    // Turns either result into one short string, so that a table can hold position and message
    // together.
    auto manifest = manifest_from_text(text);
    if (manifest) {
        return "ok";
    }
    auto printed = manifest.error().printed();
    auto first = printed.substr(0, printed.find('\n'));
    // The 5 skips "line " itself and leaves "3, column 1".
    auto at = first.substr(first.find("line ") + 5);
    // ", column " is nine characters long, so "3, column 1" becomes "3:1". The error must carry a
    // position: if the words are not found, replace throws std::out_of_range.
    at.replace(at.find(", column "), 9, ":");
    return at + " " + manifest.error().message;
}

// The carets span the whole key, four of them for `icon`. The unknown key is reported although
// `version`, `api` and `capabilities` are missing as well, so missing fields are looked for only
// after the keys present have been read.
TEST(ManifestText, PrintsTheFaultUnderItsKey) {
    auto manifest = manifest_from_text("id = \"demo\"\nname = \"Demo\"\nicon = 1\n");
    ASSERT_FALSE(manifest);
    EXPECT_EQ(manifest.error().printed(),
              "TOML parse error at line 3, column 1\n"
              "  |\n"
              "3 | icon = 1\n"
              "  | ^^^^\n"
              "unknown field `icon`, expected one of `id`, `name`, `version`, `description`, `authors`, `license`, "
              "`license_url`, `credits`, `homepage`, `issues`, `api`, `side`, `capabilities`, `namespaces`, "
              "`dependencies`, `incompatible`, `discouraged`, `load_before`, `jar`, `native`, `wasm`, "
              "`wasm_memory_mib`, `internals`, `properties`, `ported_from`\n");
    // An empty text still gets a quoted line and one caret, and the first required field is the
    // one named.
    EXPECT_EQ(manifest_from_text("").error().printed(),
              "TOML parse error at line 1, column 1\n  |\n1 | \n  | ^\nmissing field `id`\n");
}

// Covers the root table and the forms its values may take. A date reaches the typed fields as a
// map with one private key: a string field calls it a map, while `ported_from` complains of an
// unknown field. Arrays can stand in for tables, with the elements taken in field order; for
// `ported_from` three elements are too few and a fifth is ignored.
TEST(ManifestText, RefusesEachFaultWithItsMessage) {
    // A std::string copy, because the cases join their texts with `+` and a string_view cannot be
    // joined to a literal that way.
    std::string base(s_base);
    struct Case {
        // A failing text may hold further faults on purpose; the expected message shows which of
        // them wins.
        std::string text;
        // A wrong value is reported where the value starts, an unknown key where the key starts,
        // and a missing field at its table's header or opening brace. After `wasm_memory_mib` (15
        // characters) and " = " the value is at column 19. Columns count characters, not bytes: in
        // `dependencies = { "é" = 5 }` the 5 is at column 24, though é takes two bytes.
        std::string expected;
    } cases[] = {
        {base, "ok"},
        {"id = \"demo\"\nname = \"Demo\"\nversion = \"1\"\napi = \"0.2\"\n", "1:1 missing field `capabilities`"},
        {"zzz = 1\nname = \"x\"", "1:1 unknown field `zzz`, expected one of `id`, `name`, `version`, `description`, "
                                  "`authors`, `license`, `license_url`, `credits`, `homepage`, `issues`, `api`, `side`, "
                                  "`capabilities`, `namespaces`, `dependencies`, `incompatible`, `discouraged`, "
                                  "`load_before`, `jar`, `native`, `wasm`, `wasm_memory_mib`, `internals`, "
                                  "`properties`, `ported_from`"},
        {"zzz = 1\napi = 5", "2:7 invalid type: integer `5`, expected a string"},
        {"a = 1\na = 2", "2:1 duplicate key"},
        {base + "description = 1979-05-27", "6:15 invalid type: map, expected a string"},
        {base + "ported_from = 1979-05-27",
         "6:15 unknown field `$__toml_private_datetime`, expected one of `id`, `version`, `license`, `url`"},
        {base + "ported_from = ['a', 'b', 'c']", "6:15 invalid length 3, expected struct PortedFrom with 4 elements"},
        {base + "ported_from = ['a', 'b', 'c', 'd', 'e']", "ok"},
        {base + "ported_from = 'x'", "6:15 invalid type: string \"x\", expected struct PortedFrom"},
        {base + "[ported_from]", "6:1 missing field `id`"},
        {base + "[ported_from]\nid = 'a'\nlicense = 'x'", "6:1 missing field `version`"},
        {base + "[ported_from]\nid = 'a'\nversion = '1'\nlicense = 'x'\nname = 'n'",
         "10:1 unknown field `name`, expected one of `id`, `version`, `license`, `url`"},
        {base + "[ported_from]\nversion = 2", "7:11 invalid type: integer `2`, expected a string"},
        {base + "[ported_from]\nid = ''\nversion = ''\nlicense = ''\nurl = ''", "ok"},
        {base + "dependencies = { \"\xc3\xa9\" = 5 }", "6:24 data did not match any variant of untagged enum Dependency"},
        {base + "side = 1", "6:8 wanted string or table"},
        {base + "side = { both = {} }", "ok"},
        {base + "side = { both = {}, client = {} }", "6:8 wanted exactly 1 element, more than 1 element"},
        {base + "side = 'Both'", "6:8 unknown variant `Both`, expected one of `client`, `both`, `server`"},
        {base + "wasm_memory_mib = 4294967295", "ok"},
        {base + "wasm_memory_mib = 4294967296", "6:19 invalid value: integer `4294967296`, expected u32"},
        {base + "wasm_memory_mib = -1", "6:19 invalid value: integer `-1`, expected u32"},
        {base + "wasm_memory_mib = 64.0", "6:19 invalid type: floating point `64.0`, expected u32"},
        {base + "wasm_memory_mib = 18446744073709551616",
         "6:19 invalid type: integer `18446744073709551616` as i128, expected u32"},
        {base + "wasm_memory_mib = 999999999999999999999999999999999999999999", "6:19 integer number overflowed"},
        {base + "authors = 'Ann'", "6:11 invalid type: string \"Ann\", expected a sequence"},
        {base + "credits = ['a']", "6:11 invalid type: sequence, expected a string"},
        {base + "load_before = 'x'", "6:15 invalid type: string \"x\", expected a sequence"},
        {base + "dependencies = 'x'", "6:16 invalid type: string \"x\", expected a map"},
        {base + "dependencies = { b = 'latest', a = 3 }",
         "6:36 data did not match any variant of untagged enum Dependency"},
        {base + "dependencies = { a = {} }", "6:22 data did not match any variant of untagged enum Dependency"},
        {base + "dependencies = { a = { version = '1', x = 1 } }",
         "6:22 data did not match any variant of untagged enum Dependency"},
        {base + "dependencies = { a = { version = '1', side = 'Client' } }",
         "6:22 data did not match any variant of untagged enum Dependency"},
        {base + "dependencies = { a = { version = '1', order = 'first' } }",
         "6:22 data did not match any variant of untagged enum Dependency"},
        {base + "dependencies = { a = [] }", "6:22 data did not match any variant of untagged enum Dependency"},
        {base + "dependencies = { a = ['^1', true, 'both', 'r', 'u', 'after', 'extra'] }",
         "6:22 data did not match any variant of untagged enum Dependency"},
        {base + "dependencies = { a = 18446744073709551616 }",
         "6:22 invalid type: integer `18446744073709551616` as i128, expected any value"},
        {base + "incompatible = { x = { order = 'before' } }", "6:22 data did not match any variant of untagged enum Rule"},
        {base + "properties = { a = [1] }", "6:20 data did not match any variant of untagged enum Property"},
        {"id = ''\ncapabilities = ['Registries']", "2:17 unknown variant `Registries`, expected `registries`"},
        {base + "[native]", "6:1 missing field `game`"},
        {base + "[native]\ngame = '1'", "6:1 missing field `varneth`"},
        {base + "[native]\nGame = '1'",
         "7:1 unknown field `Game`, expected one of `game`, `varneth`, `mixins`, `mixin`, `module`, `bridge`, `state`, "
         "`loop`, `world_control`, `level_reset`"},
        {base + "[native]\ngame = 1\nbridge = 1", "8:10 invalid type: integer `1`, expected a sequence"},
        {base + "[native]\ngame = 1.5", "7:8 invalid type: floating point `1.5`, expected a string"},
        {base + "[native]\nworld_control = 'yes'", "7:17 invalid type: string \"yes\", expected a boolean"},
        {base + "native = ['a', 'b']", "6:10 invalid length 2, expected struct Native with 10 elements"},
        {base + "native = ['a', 'b', 'c']", "ok"},
        {base + "[native.loop]", "6:1 invalid type: map, expected a sequence"},
        {base + "[[native.state]]\nID = 1", "6:1 missing field `id`"},
        {base + "[native]\nstate = ['x']", "7:10 invalid type: string \"x\", expected struct Forwarded"},
        {base + "[[native.bridge]]\nid = 'a'\nn = 9223372036854775808", "6:1 u64 value was too large"},
        {base + "[[native.mixin]]\nkind = 'head'",
         "7:8 unknown mixin kind `head`, expected one of HEAD, RETURN, BEFORE_CALL, AFTER_CALL, AFTER_ASSIGN, "
         "MODIFY_ARG, MODIFY_ARGS, MODIFY_CONSTANT, MODIFY_VARIABLE, MODIFY_EXPRESSION_VALUE, WRAP_OPERATION, "
         "OVERWRITE"},
        {base + "[[native.mixin]]\nid = 'a'\ntarget = 't'\nhelper = 'h'\nKind = 'HEAD'", "6:1 missing field `kind`"},
        {base + "[[native.mixin]]\nid = 'a'\nx = 18446744073709551616",
         "8:5 invalid type: integer `18446744073709551616` as i128, expected any value"},
        {base + "[[native.mixin]]\nx = 9223372036854775808", "6:1 missing field `id`"},
        {base + "native = { game = '', varneth = '', mixins = '', mixin = [['a']] }",
         "6:59 invalid type: sequence, expected struct Mixin"},
        {base + "native = { game = '', varneth = '', mixins = '', module = [['a', 'b', 'c', 'd']] }",
         "6:60 invalid length 4, expected struct Module with 5 elements"},
        {base + "native = { game = '', varneth = '', mixins = '', loop = [{ priority = 2147483648 }] }",
         "6:71 invalid value: integer `2147483648`, expected i32"},
        {base + "native = { game = '', varneth = '', mixins = '', loop = [{ id = 'a', loop = 'b' }] }",
         "6:58 missing field `helper`"},
        {base + "native = { game = '', varneth = '', mixins = '', loop = [5] }",
         "6:58 invalid type: integer `5`, expected struct Loop"},
        {base + "[[jar]]\nid = 'A'\nversion = '1'\nsha512 = '" + s_digest + "'",
         "6:1 jar id \"A\" is not a supported NeoForge or Fabric ID"},
        {base + "jar = [['ab', '', '" + s_digest + "']]", "6:7 jar ab: version is empty"},
        {base + "jar = [[\"\\u202Eab\", '1', '" + s_digest + "']]",
         "6:7 jar id \"\\u{202e}ab\" is not a supported NeoForge or Fabric ID"},
        {base + "[[jar]]\nid = 'ab'\nurl = 'x'", "8:1 unknown field `url`, expected one of `id`, `version`, `sha512`"},
        {base + "jar = ['x']", "6:8 invalid type: string \"x\", expected struct Fields"},
        {base + "[wasm]\nbuilt_with = 1\ntoolchain = {}", "7:14 invalid type: integer `1`, expected a string"},
        {base + "wasm = ['" + s_digest + "', 'rust', {}]", "6:8 invalid length 3, expected struct Fields with 4 elements"},
        {base + "[wasm]\nsha512 = 'x'\ntoolchain = ''", "6:1 [wasm] sha512 must be 128 lowercase hex digits"},
        {base + "[wasm]\nsha512 = '" + s_digest + "'\ntoolchain = 'r'\nlinked = { b = 'x', a = 'y' }",
         "6:1 [wasm] linked a must be 128 lowercase hex digits"},
        {base + "internals = [[]]", "6:14 invalid length 0, expected struct Internal with 3 elements"},
        {base + "internals = [{ kind = 1 }]", "6:23 invalid type: integer `1`, expected a string"},
        {base + "internals = ['x']", "6:14 invalid type: string \"x\", expected struct Internal"},
    };
    // Number limits depend on the field. `wasm_memory_mib` takes 4294967295, the top of u32, and
    // refuses one more; the narrower limit of 4096 belongs to check_manifest. An extra key of a
    // bridge refuses 9223372036854775808, one above the signed 64-bit maximum, and that fault is
    // placed at the entry's header, whereas 18446744073709551616 is reported at the value itself.
    for (auto const& c : cases) {
        // Without the trace a failed comparison would not tell which text it came from.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(manifest_outcome(c.text), c.expected);
    }
}

// The tables under [native], the jar and WebAssembly tables and the internals, each
// fault with its message and where it stands.
TEST(ManifestText, ReadsNativeJarWasmAndInternalEntries) {
    // The same kind of copy as in the test above, so the texts can be joined with `+`.
    std::string base(s_base);
    // `native = { ... }` on line 6 with the three texts given; the rest follows.
    auto native = [&](std::string const& rest) { return base + "native = { game = '', varneth = '', mixins = ''" + rest + " }"; };
    struct Case {
        // Array forms are stricter than tables in places. A module needs five elements although a
        // table may omit `visibility`, and a [wasm] array needs `built_with` although a table may
        // omit it: two elements and three both fail with "invalid length 3".
        std::string text;
        // Faults of shape and faults of content stand at different places for a jar. An entry with
        // too few elements is reported at the entry, 6:8, but a bad id at the whole `jar` value,
        // 6:7. Entries are taken in order, so the bad id of a second jar is reported ahead of a
        // third entry that is only the number 5.
        std::string expected;
    } cases[] = {
        {base + "native = 'x'", "6:10 invalid type: string \"x\", expected struct Native"},
        {base + "native = 1979-05-27",
         "6:10 unknown field `$__toml_private_datetime`, expected one of `game`, `varneth`, `mixins`, `mixin`, "
         "`module`, `bridge`, `state`, `loop`, `world_control`, `level_reset`"},
        {base + "[native]\ngame = 1979-05-27", "7:8 invalid type: map, expected a string"},
        {base + "native = ['a', 'b', 'c', [], [], [], [], [], true, false, 'eleventh']", "ok"},
        {base + "native = []", "6:10 invalid length 0, expected struct Native with 10 elements"},
        {native(", bridge = []"), "ok"},
        {native(", bridge = [{ id = 'b', n = 18446744073709551616 }]"),
         "6:76 invalid type: integer `18446744073709551616` as i128, expected any value"},
        {native(", state = [1979-05-27]"), "6:59 missing field `id`"},
        {native(", state = [['a']]"), "6:59 invalid type: sequence, expected struct Forwarded"},
        // Loop entries.
        {native(", loop = [{ id = 'a', loop = 'b', helper = 'c', with = 'd', priority = 1.0 }]"),
         "6:119 invalid type: floating point `1.0`, expected i32"},
        {native(", loop = [{ priority = -2147483649 }]"), "6:71 invalid value: integer `-2147483649`, expected i32"},
        {native(", loop = [{ priority = 170141183460469231731687303715884105727 }]"),
         "6:71 invalid type: integer `170141183460469231731687303715884105727` as i128, expected i32"},
        {native(", loop = [{ Loop = 'x' }]"),
         "6:60 unknown field `Loop`, expected one of `id`, `loop`, `helper`, `with`, `priority`"},
        {native(", loop = [{ helpers = 'x', id = 1 }]"),
         "6:60 unknown field `helpers`, expected one of `id`, `loop`, `helper`, `with`, `priority`"},
        {native(", loop = [['pump', 'block_entities.tick', 'src/pump.rs']]"),
         "6:58 invalid length 3, expected struct Loop with 5 elements"},
        {native(", loop = [['a', 'b', 'c', 'd', 5, 'sixth']]"), "ok"},
        {native(", loop = [1979-05-27]"),
         "6:58 unknown field `$__toml_private_datetime`, expected one of `id`, `loop`, `helper`, `with`, `priority`"},
        {native(", loop = [18446744073709551616]"),
         "6:58 invalid type: integer `18446744073709551616` as i128, expected struct Loop"},
        {native(", loop = [true]"), "6:58 invalid type: boolean `true`, expected struct Loop"},
        // Module entries.
        {native(", module = [{ id = 'a', name = 'n' }]"), "6:60 missing field `file`"},
        {native(", module = [{ Visibility = 'pub' }]"),
         "6:62 unknown field `Visibility`, expected one of `id`, `file`, `name`, `source`, `visibility`"},
        {native(", module = [{ path = 'x' }]"),
         "6:62 unknown field `path`, expected one of `id`, `file`, `name`, `source`, `visibility`"},
        {native(", module = [{ visibility = 1 }]"), "6:75 invalid type: integer `1`, expected a string"},
        {native(", module = [{ visibility = true }]"), "6:75 invalid type: boolean `true`, expected a string"},
        {native(", module = [['a', 'b', 'c', 'd', 'pub', 'sixth']]"), "ok"},
        {native(", module = ['m']"), "6:60 invalid type: string \"m\", expected struct Module"},
        {native(", module = [1979-05-27]"),
         "6:60 unknown field `$__toml_private_datetime`, expected one of `id`, `file`, `name`, `source`, `visibility`"},
        // Mixin rows.
        {native(", mixin = [{ id = 'a', target = 't', helper = 'h', kind = 5 }]"),
         "6:106 invalid type: integer `5`, expected a string"},
        {native(", mixin = [{ id = 'a', target = 't', helper = 'h', kind = 'Head' }]"),
         "6:106 unknown mixin kind `Head`, expected one of HEAD, RETURN, BEFORE_CALL, AFTER_CALL, AFTER_ASSIGN, "
         "MODIFY_ARG, MODIFY_ARGS, MODIFY_CONSTANT, MODIFY_VARIABLE, MODIFY_EXPRESSION_VALUE, WRAP_OPERATION, "
         "OVERWRITE"},
        {native(", mixin = [{ id = 'a', target = 't', helper = 'h', kind = 'HEAD ' }]"),
         "6:106 unknown mixin kind `HEAD `, expected one of HEAD, RETURN, BEFORE_CALL, AFTER_CALL, AFTER_ASSIGN, "
         "MODIFY_ARG, MODIFY_ARGS, MODIFY_CONSTANT, MODIFY_VARIABLE, MODIFY_EXPRESSION_VALUE, WRAP_OPERATION, "
         "OVERWRITE"},
        {native(", mixin = [{ target = 't', kind = 'HEAD' }]"), "6:59 missing field `id`"},
        {native(", mixin = [1979-05-27]"), "6:59 missing field `id`"},
        {native(", mixin = [{ id = 'a', target = 't', kind = 'HEAD', helper = 'h', f = 1e999 }]"),
         "6:118 floating-point number overflowed"},
        // Jar and WebAssembly tables.
        {base + "[[jar]]\nid = 'ab'", "6:1 missing field `version`"},
        {base + "jar = [['ab', '1', '" + s_digest + "'], ['a b', '1', '" + s_digest + "'], 5]",
         "6:7 jar id \"a b\" is not a supported NeoForge or Fabric ID"},
        {base + "jar = [['ab', '1']]", "6:8 invalid length 2, expected struct Fields with 3 elements"},
        {base + "[wasm]\nsha512 = '" + s_digest + "'\ntoolchain = 'rust'", "ok"},
        {base + "[wasm]\nsha512 = '" + s_digest + "'\ntoolchain = 'rust'\nlinked = {}", "ok"},
        {base + "wasm = ['" + s_digest + "', 'rust', {}, 'cargo']", "ok"},
        {base + "wasm = ['" + s_digest + "', 'rust']", "6:8 invalid length 3, expected struct Fields with 4 elements"},
        {base + "wasm = 'x'", "6:8 invalid type: string \"x\", expected struct Fields"},
        {base + "[wasm]\nlinked = 'x'", "7:10 invalid type: string \"x\", expected a map"},
        {base + "[wasm]\nlinked = { a = 1 }", "7:16 invalid type: integer `1`, expected a string"},
        {base + "[wasm]\nsha512 = '" + s_digest + "'\ntoolchain = 'r'\nbuilt_with = ''", "6:1 [wasm] built_with is empty"},
        {base + "[wasm]\nsha512 = '" + s_digest + "'\nwat = 1",
         "8:1 unknown field `wat`, expected one of `sha512`, `toolchain`, `linked`, `built_with`"},
        {base + "[wasm]\nsha512 = '" + s_digest + "'", "6:1 missing field `toolchain`"},
        // Internals.
        {base + "[[internals]]\nPath = 'x'", "7:1 unknown field `Path`, expected one of `path`, `kind`, `hash`"},
        {base + "[[internals]]\nkind = 'x'\nsignature = 's'",
         "8:1 unknown field `signature`, expected one of `path`, `kind`, `hash`"},
        {base + "[[internals]]\nkind = 'x'", "6:1 missing field `path`"},
        {base + "internals = [['p', 'k', 'h', 'fourth']]", "ok"},
        {base + "internals = 'p'", "6:13 invalid type: string \"p\", expected a sequence"},
        {base + "internals = [1979-05-27]",
         "6:14 unknown field `$__toml_private_datetime`, expected one of `path`, `kind`, `hash`"},
    };
    // Elements past the last field are dropped without complaint in these array forms, such as the
    // eleventh of `native` or the sixth of a loop, so those cases expect "ok".
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(manifest_outcome(c.text), c.expected);
    }

    // ASSERT macros work only in functions that return void, so this lambda records a failure with
    // the printed error and hands back an empty Manifest. A caller that goes on to use `native`
    // then finds none.
    auto read = [](std::string const& text) {
        auto manifest = manifest_from_text(text);
        EXPECT_TRUE(manifest) << (manifest ? "" : manifest.error().printed());
        return manifest ? *manifest : Manifest{};
    };
    // Only the three texts are written, so the lists come out empty and both flags false. An empty
    // `mixins` text is kept as it is; that it must be an exact revision is left to check_manifest.
    auto bare = read(native(""));
    ASSERT_TRUE(bare.native);
    EXPECT_EQ(bare.native->mixins, "");
    EXPECT_TRUE(bare.native->mixin.empty() && bare.native->module.empty() && bare.native->bridge.empty() &&
                bare.native->state.empty() && bare.native->loop.empty());
    EXPECT_FALSE(bare.native->world_control || bare.native->level_reset);

    // Elements follow the field order that the unknown-field message lists: three texts, then
    // `mixin`, `module`, `bridge`, `state`, `loop` and the two flags. The sixth element is
    // therefore `bridge` and the ninth `world_control`, while the eleventh, 'x', is ignored.
    auto positional = read(base + "native = ['g', 'v', 'm', [], [], [{ id = 'b' }], [], [], true, false, 'x']");
    // Joining the three texts shows in one comparison that none was swapped or lost.
    EXPECT_EQ(positional.native->game + positional.native->varneth + positional.native->mixins, "gvm");
    EXPECT_EQ(positional.native->bridge.size(), 1u);
    EXPECT_TRUE(positional.native->world_control);

    // One entry as a table and two as arrays, of four and six elements. The negative priority is a
    // legal i32, and the six-element array has one element more than there are fields.
    auto loops = read(native(", loop = [{ id = 'a', loop = 'b', helper = 'c', with = 'd', priority = -5 }, "
                             "['pump', 'block_entities.tick', 'src/pump.rs', 'Slot'], ['a', 'b', 'c', 'd', 7, 'x']]"));
    ASSERT_EQ(loops.native->loop.size(), 3u);
    EXPECT_EQ(loops.native->loop[0].priority, -5);
    EXPECT_EQ(loops.native->loop[1].with, "Slot");
    // The four-element array stops before `priority`, which then takes its default of 1000. `with`
    // has no such default: three elements are refused in the cases above.
    EXPECT_EQ(loops.native->loop[1].priority, 1000);
    EXPECT_EQ(loops.native->loop[2].priority, 7);

    // A repeated id, an empty name and the visibility 'Pub' all get through. The reader checks
    // types and field names only; check_manifest is what refuses such modules.
    auto modules = read(native(", module = [{ id = 'a', file = 'f', name = 'n', source = 's' }, "
                               "{ id = 'a', file = 'f', name = '', source = 's', visibility = '' }, "
                               "{ id = 'b', file = 'f', name = 'n', source = 's', visibility = 'Pub' }, "
                               "['c', 'f', 'n', 's', 'pub(crate)', 'sixth']]"));
    ASSERT_EQ(modules.native->module.size(), 4u);
    // An absent `visibility` stays nullopt, while one written as '' becomes an empty string. Code
    // that reads the field has to tell the two apart.
    EXPECT_FALSE(modules.native->module[0].visibility);
    EXPECT_EQ(modules.native->module[1].visibility, std::optional<std::string>(""));
    EXPECT_EQ(modules.native->module[2].visibility, std::optional<std::string>("Pub"));
    EXPECT_EQ(modules.native->module[3].visibility, std::optional<std::string>("pub(crate)"));

    // Empty texts are accepted for the required keys, since the reader asks only that they are
    // present. Keys other than the four named ones are not refused, as they are in loops and
    // modules, but collected in `extra`.
    auto mixins = read(native(", mixin = [{ id = '', target = '', kind = 'OVERWRITE', helper = '' }, "
                              "{ id = 'a', target = 't', kind = 'HEAD', helper = 'h', hook = 'tick', \"\" = 1 }]"));
    ASSERT_EQ(mixins.native->mixin.size(), 2u);
    EXPECT_TRUE(mixins.native->mixin[0].extra.entries.empty());
    EXPECT_EQ(mixins.native->mixin[0].kind, MixinKind::Overwrite);
    ASSERT_EQ(mixins.native->mixin[1].extra.entries.size(), 2u);
    // `hook` is written first, yet the empty key comes out ahead of it: the extra entries stand in
    // key order, not in the order of the text.
    EXPECT_EQ(mixins.native->mixin[1].extra.entries[0].key, "");
    EXPECT_TRUE(mixins.native->mixin[1].extra.find("hook"));

    // An internal needs only its path, so an array may stop after one, two or three elements. The
    // pair with path 'p' differs only in whether `kind` is absent or empty.
    auto internals = read(base + "internals = [{ path = 'p' }, { path = 'p', kind = '' }, ['q'], ['q', 'k'], "
                                 "['r', 'k', 'h']]");
    ASSERT_EQ(internals.internals.size(), 5u);
    EXPECT_FALSE(internals.internals[0].kind || internals.internals[0].hash);
    // The written '' is kept instead of being folded into "absent", which is what allows
    // check_manifest to refuse an empty kind.
    EXPECT_EQ(internals.internals[1].kind, std::optional<std::string>(""));
    EXPECT_FALSE(internals.internals[2].kind);
    EXPECT_EQ(internals.internals[3].kind, std::optional<std::string>("k"));
    EXPECT_FALSE(internals.internals[3].hash);
    EXPECT_EQ(internals.internals[4].hash, std::optional<std::string>("h"));

    // An empty `linked` table has to stand in third place here, because the position of
    // `built_with` in the array depends on it.
    auto wasm = read(base + "wasm = ['" + s_digest + "', 'rust', {}, 'cargo']");
    ASSERT_TRUE(wasm.wasm);
    EXPECT_TRUE(wasm.wasm->linked.empty());
    EXPECT_EQ(wasm.wasm->built_with, std::optional<std::string>("cargo"));
}

// One accepted manifest that mixes the short and long ways to write a value, followed by a look at
// what each became. It is the counterpart of the refusal tables: a field that was read but stored
// in the wrong place would show up here.
TEST(ManifestText, ReadsEveryKindOfValue) {
    // The raw string carries on straight after the base text. Its top-level keys must stay above
    // [native], or they would be read as keys of that table.
    std::string text = std::string(s_base) + R"(side = "server"
authors = ["Ann", "Bo"]
homepage = ""
dependencies = { b = "^1.2", a = { version = "1.0", optional = true }, c = ["^1", true] }
incompatible = { x = {}, y = [], z = "*" }
discouraged = { w = { reason = "slow" } }
properties = { flag = true, count = 3, ratio = 3.5, name = "3" }
ported_from = ["old", "1", "MIT", "https://example.org", "ignored"]

[native]
game = "1.21"
varneth = "r1"
mixins = ""

[[native.mixin]]
id = "m"
target = "a::b"
kind = "WRAP_OPERATION"
helper = "src/m.rs"
Zeta = { n = 1, flags = [true] }
alpha = 1

[[native.bridge]]
id = "br"
data = { inner = "x" }

[[native.loop]]
id = "pump"
loop = "block_entities.tick"
helper = "src/pump.rs"
with = "Slot"
)";
    auto manifest = manifest_from_text(text);
    ASSERT_TRUE(manifest) << manifest.error().printed();
    auto const& m = *manifest;
    EXPECT_EQ(m.side(), index::Side::Server);
    EXPECT_EQ(m.authors, (std::vector<std::string>{"Ann", "Bo"}));
    // An empty text that was written is a value; only a key left out, like `license_url` on the
    // next line, gives nullopt.
    EXPECT_EQ(m.homepage, std::optional<std::string>(""));
    EXPECT_FALSE(m.license_url);
    ASSERT_EQ(m.dependencies.size(), 3u);
    // `b` is written first, but iteration starts with `a`, so code that walks the dependencies
    // sees them by id and not in the order of the text.
    EXPECT_EQ(m.dependencies.begin()->first, "a");
    // details() gives one common shape for the different ways to write a dependency. For `a` only
    // `version` and `optional` are written, so `side` and `order` show their defaults. The default
    // side of a dependency is Both, whereas that of the manifest itself is Client.
    auto a = m.dependencies.at("a").details();
    EXPECT_TRUE(a.optional);
    EXPECT_EQ(a.side, index::Side::Both);
    EXPECT_EQ(a.order, Order::After);
    // A dependency written as a plain string keeps that form in `form`; callers that want uniform
    // fields go through details().
    EXPECT_TRUE(std::holds_alternative<VersionRequirement>(m.dependencies.at("b").form));
    // In the array form the second element is `optional`.
    EXPECT_TRUE(m.dependencies.at("c").details().optional);
    // An empty table is a complete rule: with no version written, the requirement holds no
    // comparators.
    EXPECT_TRUE(m.incompatible.at("x").details().version.comparators().empty());
    // An empty array also counts as the detailed form, since none of a rule's fields is required.
    EXPECT_TRUE(std::holds_alternative<RuleDetails>(m.incompatible.at("y").form));
    EXPECT_EQ(m.discouraged.at("w").details().reason, std::optional<std::string>("slow"));
    // A property keeps the type it was written with: the integer 3, the floating point 3.5 and the
    // text "3" stay distinct. The expected integer is spelled std::int64_t to match the type that
    // is stored.
    EXPECT_EQ(m.properties.at("flag"), Property{true});
    EXPECT_EQ(m.properties.at("count"), Property{std::int64_t{3}});
    EXPECT_EQ(m.properties.at("ratio"), Property{3.5});
    EXPECT_EQ(m.properties.at("name"), Property{std::string("3")});
    ASSERT_TRUE(m.ported_from);
    // The url is the fourth element; the fifth, "ignored", leaves no trace.
    EXPECT_EQ(m.ported_from->url, "https://example.org");
    ASSERT_TRUE(m.native);
    ASSERT_EQ(m.native->mixin.size(), 1u);
    auto const& mixin = m.native->mixin[0];
    EXPECT_EQ(mixin.kind, MixinKind::WrapOperation);
    // Only `Zeta` and `alpha` land in `extra`. The four keys with a field of their own are not
    // repeated there.
    ASSERT_EQ(mixin.extra.entries.size(), 2u);
    // Upper case sorts before lower case, so `Zeta` precedes `alpha` by byte order as well as in
    // the text.
    EXPECT_EQ(mixin.extra.entries[0].key, "Zeta");
    EXPECT_EQ(mixin.extra.entries[1].key, "alpha");
    // A nested table in an extra key is kept as a table with both its entries, `n` and `flags`,
    // instead of being flattened or refused.
    EXPECT_EQ(mixin.extra.entries[0].value.as_table()->entries.size(), 2u);
    EXPECT_EQ(m.native->bridge[0].extra.entries[0].key, "data");
    // The table form leaves `priority` out and gets the same default as the short array form.
    EXPECT_EQ(m.native->loop[0].priority, 1000);

    auto plain = manifest_from_text(std::string(s_base));
    ASSERT_TRUE(plain);
    // side() fills in Client when nothing was written, and `written_side` stays empty. Code that
    // needs to know whether the author chose a side must ask the latter.
    EXPECT_EQ(plain->side(), index::Side::Client);
    EXPECT_FALSE(plain->written_side);
}

// A table that is already parsed has no source positions, so a fault ends with "in" and its
// top-level key where the text reader prints line and column. The two readers also differ in what
// they accept, as the extra array elements and the dates below show.
TEST(ManifestTable, ReadsWithoutPositions) {
    // The result is dereferenced whether or not the expectation held, so the text passed in must
    // be valid TOML; only the manifest built from it may be faulty.
    auto table = [](std::string const& extra) {
        auto parsed = base::toml::parse(std::string(s_base) + extra);
        EXPECT_TRUE(parsed);
        return *parsed;
    };
    // The whole printed error is returned, because without a position there is no first line to
    // shorten as manifest_outcome does.
    auto read = [&](std::string const& extra) {
        auto manifest = manifest_from_table(table(extra));
        return manifest ? std::string("ok") : manifest.error().printed();
    };
    // The same five elements are accepted by manifest_from_text, which drops the last one. Here
    // too many elements are an error.
    EXPECT_EQ(read("ported_from = ['a', 'b', 'c', 'd', 'e']"),
              "invalid length 5, expected fewer elements in array\nin `ported_from`\n");
    // The text reader words this fault as "wanted string or table"; the messages of the two are
    // not interchangeable.
    EXPECT_EQ(read("side = 1"), "invalid type: unit variant, expected string only\nin `side`\n");
    // Here a date counts as a string, where the text reader sees a map. It therefore fails for a
    // number field but passes for a text field such as `kind` further down.
    EXPECT_EQ(read("wasm_memory_mib = 1979-05-27"), "invalid type: string \"1979-05-27\", expected u32\nin `wasm_memory_mib`\n");
    // Content checks run in this reader too and keep their wording; only the trailer with the key
    // is added.
    EXPECT_EQ(read("[wasm]\nsha512 = 'x'\ntoolchain = 't'"), "[wasm] sha512 must be 128 lowercase hex digits\nin `wasm`\n");
    // The trailer names `internals` but not which element was at fault.
    EXPECT_EQ(read("internals = [['p', 'k', 'h', 'fourth']]"),
              "invalid length 4, expected fewer elements in array\nin `internals`\n");
    EXPECT_EQ(read("wasm = ['" + s_digest + "', 'rust', {}, 'cargo', 'fifth']"),
              "invalid length 5, expected fewer elements in array\nin `wasm`\n");
    EXPECT_EQ(read("[[internals]]\npath = 'p'\nkind = 1979-05-27"), "ok");
    // Works without the base text, so that required fields can be left out or given a wrong type.
    auto bare = [&](std::string const& text) {
        auto parsed = base::toml::parse(text);
        EXPECT_TRUE(parsed);
        auto manifest = manifest_from_table(*parsed);
        return manifest ? std::string("ok") : manifest.error().printed();
    };
    // A field missing from the root has no enclosing key, so no "in" line follows the message.
    EXPECT_EQ(bare("id = 'a'\nname = 'b'\nversion = 'c'\napi = 'd'"), "missing field `capabilities`\n");
    EXPECT_EQ(bare("name = 'b'\nversion = 'c'\napi = 'd'"), "missing field `id`\n");
    // `version` is wrong as well and written earlier, yet `api` is reported, because here too the
    // keys are gone through in key order.
    EXPECT_EQ(bare("id = 'a'\nname = 'b'\nversion = 2\napi = 1\ncapabilities = []"),
              "invalid type: integer `1`, expected a string\nin `api`\n");
    // A date is stored as its TOML text, with the time and offset kept, both in a plain field and
    // as a list element.
    auto dated = manifest_from_table(table("description = 1979-05-27T07:32:00Z\nauthors = [1979-05-27]"));
    ASSERT_TRUE(dated);
    EXPECT_EQ(dated->description, "1979-05-27T07:32:00Z");
    EXPECT_EQ(dated->authors, std::vector<std::string>{"1979-05-27"});
}

// check_loop_entries returns the first fault as a key plus what loop_error_text needs to word it.
// Within an entry the order is `loop`, `helper`, `with`: the entry with three blank or bad values
// reports `loop`, and once that one is good, `helper`.
TEST(ManifestChecks, LoopEntries) {
    // The id and priority are fixed because no case here depends on them.
    auto loop = [](std::string loop_name, std::string helper, std::string with) {
        return Loop{"pump", std::move(loop_name), std::move(helper), std::move(with), 1000};
    };
    struct Case {
        // The helper cases pin the path rules one by one: it starts with `src/` without a leading
        // slash, ends in a lower-case `.rs` with nothing after it, uses no backslash and no `..`,
        // and has no part named after a Windows device such as `con`. `with` has to be an ASCII
        // identifier, so a lone `_` passes and `Slöt` does not.
        Loop entry;
        std::string_view key;  // empty: passes
    } cases[] = {
        {loop("block_entities.tick", "src/pump.rs", "Slot"), ""},
        {loop("x", "src/loops/pump.rs", "slot_2"), ""},
        {loop("x", "src/pump.rs", "_"), ""},
        {loop("   ", "pump.rs", "9x"), "loop"},
        {loop("x", "pump.rs", "9x"), "helper"},
        {loop("x", "/src/pump.rs", "S"), "helper"},
        {loop("x", "src/pump.RS", "S"), "helper"},
        {loop("x", "src\\pump.rs", "S"), "helper"},
        {loop("x", "src/../pump.rs", "S"), "helper"},
        {loop("x", "src/con.rs", "S"), "helper"},
        {loop("x", "src/pump.rs ", "S"), "helper"},
        {loop("x", "src/pump.rs", ""), "with"},
        {loop("x", "src/pump.rs", "2slot"), "with"},
        {loop("x", "src/pump.rs", "Slot-A"), "with"},
        {loop("x", "src/pump.rs", "Slot::A"), "with"},
        {loop("x", "src/pump.rs", "Sl\xc3\xb6t"), "with"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.entry.loop + " " + c.entry.helper + " " + c.entry.with);
        auto error = check_loop_entries({c.entry}, "demo");
        EXPECT_EQ(error ? error->key : "", c.key);
    }
    // U+3000 and U+00A0 are white space too.
    EXPECT_EQ(check_loop_entries({loop("\u3000\u00a0\t", "src/pump.rs", "S")}, "demo").value().key, "loop");
    // No loops is no fault, so a mod without any needs no special case before the call.
    EXPECT_FALSE(check_loop_entries({}, "demo"));
    EXPECT_FALSE(check_loop_entries({loop("a", "src/a.rs", "A"), loop("b", "src/b.rs", "B")}, "demo"));
    // The second entry has one fault and the third has three. The report names the second, so
    // entries are checked in list order and the walk stops at the first bad one, however many
    // faults follow.
    auto second = loop("x", "src/pump.rs", "S");
    second.id = "second";
    second.with = "";
    auto third = loop("", "x", "");
    third.id = "third";
    auto first_fault = check_loop_entries({loop("x", "src/pump.rs", "S"), second, third}, "demo");
    ASSERT_TRUE(first_fault);
    EXPECT_EQ(loop_error_text(*first_fault), "E_LOOP_INVALID: demo:second: invalid with; name the slot type the helper defines");
    auto error = check_loop_entries({loop("x", "src/pump.rs", "9x")}, "demo");
    ASSERT_TRUE(error);
    // loop_error_text leaves out the manifest's file name; whoever shows the message puts it in
    // front.
    EXPECT_EQ("varneth-mod.toml: " + loop_error_text(*error),
              "varneth-mod.toml: E_LOOP_INVALID: demo:pump: invalid with; name the slot type the helper defines");
    // The error is built by hand because check_loop_entries is given only the entries and the mod
    // id, and so cannot know about a [wasm] section. This kind prints the loop's name, which
    // E_LOOP_INVALID does not.
    EXPECT_EQ(loop_error_text({LoopError::Kind::WasmMod, "demo:pump", "", "", "block_entities.tick"}),
              "E_LOOP_WASM: demo:pump: block_entities.tick: [[native.loop]] compiles game code; only native mods can "
              "fill a loop");
}

// Mixin rows are checked in the order target, helper, extra keys. The test starts from one bad row
// and mends it a step at a time, so each expectation shows the next fault coming into view.
TEST(ManifestChecks, MixinRowsJarsAndWasm) {
    Mixin row{"tweak", "   ", MixinKind::Head, "src/lib.txt", {}};
    // Captures `row` by reference, so each call checks the row as it stands after the latest
    // change. A row without a fault gives an empty text.
    auto text = [&] {
        auto finding = check_mixin_rows({row}, "my_mod");
        return finding ? mixin_invalid_text(*finding) : "";
    };
    EXPECT_EQ(text(), "E_MIXIN_INVALID: my_mod:tweak: invalid target; name the game function's path");
    row.target = "a::b";
    // Each of these misses one part of the rule: no `src/` folder, no file name, the wrong ending,
    // or a step up with `..`.
    for (std::string_view helper : {"src.rs", "src/", "src/lib.txt", "src/../x.rs"}) {
        row.helper = helper;
        EXPECT_EQ(text(), "E_MIXIN_INVALID: my_mod:tweak: invalid helper; name a Rust file under src/ in this package");
    }
    row.helper = "src/hooks.rs";
    EXPECT_EQ(text(), "");
    // The row is otherwise good at this point, so the extra key alone causes the refusal. The
    // reader itself lets such a key through into `extra`.
    row.extra.entries.push_back({"hook_version", {}, {}});
    EXPECT_EQ(text(), "E_MIXIN_INVALID: my_mod:tweak: invalid hook; a named hook is a mod_api::Hooks method; a mixin "
                      "names its target");

    // The ids cover the edges: 2 and 64 characters pass, 1 and 65 fail. A leading digit is fine in
    // "1abc" but not together with a hyphen in "1a-bc". The last id is given its length of 9,
    // because it holds a zero byte at which a plain literal would end.
    struct JarCase {
        std::string id;
        // Empty means the jar passes, "id" means some message about the id without pinning its
        // text, and anything else is compared in full.
        std::string_view message;
    } jars[] = {
        {"ab", ""},
        {std::string(64, 'a'), ""},
        {"a", "jar id \"a\" is not a supported NeoForge or Fabric ID"},
        {std::string(65, 'a'), "id"},
        {"1abc", ""},
        {"1a-bc", "jar id \"1a-bc\" is not a supported NeoForge or Fabric ID"},
        {"-ab", "id"},
        {"a\"b\\", "jar id \"a\\\"b\\\\\" is not a supported NeoForge or Fabric ID"},
        {"a.b", "id"},
        // Characters that show nothing are written as escapes, so the id reads as it is.
        {"ab\u202e\u00a0\u0085\u200b\ufeff\U000f0000\x7f\x1b\u00e9",
         "jar id \"ab\\u{202e}\\u{a0}\\u{85}\\u{200b}\\u{feff}\\u{f0000}\\u{7f}\\u{1b}\u00e9\" is not a supported NeoForge or Fabric ID"},
        {std::string("a\nb\tc\rd\0e", 9), "jar id \"a\\nb\\tc\\rd\\0e\" is not a supported NeoForge or Fabric ID"},
    };
    for (auto const& c : jars) {
        SCOPED_TRACE(c.id);
        // Version and digest are valid, so only the id can decide the outcome.
        auto message = check_jar({c.id, "1", s_digest});
        if (c.message.empty()) {
            EXPECT_FALSE(message);
        } else if (c.message == "id") {
            EXPECT_TRUE(message && message->starts_with("jar id "));
        } else {
            EXPECT_EQ(message.value_or(""), c.message);
        }
    }
    // Both the id and the version are bad; the id is checked first.
    EXPECT_EQ(check_jar({"A", "", s_digest}).value_or(""), "jar id \"A\" is not a supported NeoForge or Fabric ID");
    // The length is right, so this shows that upper-case hex digits are refused.
    EXPECT_EQ(check_jar({"ab", "1", std::string(128, 'A')}).value_or(""), "jar ab: sha512 must be 128 lowercase hex digits");
    // A linked module's name is printed as it is, so an empty one leaves two spaces in a row.
    EXPECT_EQ(check_wasm({s_digest, "rust", {{"", "x"}}, std::nullopt}).value_or(""),
              "[wasm] linked  must be 128 lowercase hex digits");
    // An empty `built_with` is a fault, while nullopt, as in the calls around it, means it was not
    // written and passes.
    EXPECT_EQ(check_wasm({s_digest, "rust", {}, ""}).value_or(""), "[wasm] built_with is empty");
    // The toolchain is empty as well, but the digest is the fault reported.
    EXPECT_EQ(check_wasm({"x", "", {}, std::nullopt}).value_or(""), "[wasm] sha512 must be 128 lowercase hex digits");
}

TEST(SharedValues, JarCacheLines) {
    EXPECT_EQ(jar_cache_entry_line({"a", "b"}, "x", "1.0", "p"), "a, b: x 1.0: p");
    // With no names in the list the separator stays, so the line starts with a colon.
    EXPECT_EQ(jar_cache_entry_line({}, "x", "1.0", "p"), ": x 1.0: p");
}

}  // namespace
}  // namespace varneth::mod_package::manifest
