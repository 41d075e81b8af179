/*
 * Runs the manifest rules on small TOML texts and compares each result with the exact message
 * expected, so both the wording and the order of the rules are pinned. A text starts from a valid
 * base, gets faulty lines appended, and goes through check_manifest, or through
 * read_package_manifest with flags for the files around it. An accepted manifest becomes the word
 * "ok", which lets passing and failing cases share one table. The last test calls the small
 * predicates and the size count directly. Appended top-level keys have to come before a table
 * header, since TOML gives later keys to that table.
 */
#include "mod_package/manifest/manifest_rules.hpp"

#include <gtest/gtest.h>

namespace varneth::mod_package::manifest {
namespace {

// Forty lower-case hex digits, the one length and case is_commit_revision accepts; it serves for
// both revisions of a [native] section.
std::string const s_rules_revision(40, 'a');

// Gives the smallest manifest that passes check_manifest. It ends with a newline and opens no
// table, so a caller can append either another top-level key or a table. The id is pasted in
// without escaping, so it must not hold a quote or backslash.
std::string content(std::string const& id = "demo") {
    return "id = \"" + id + "\"\nname = \"Demo\"\nversion = \"1.0.0\"\napi = \"0.2\"\ncapabilities = [\"registries\"]\n";
}

// The text ends inside [native]: what follows it must be another key of that table or a new header
// such as `[[native.loop]]`.
std::string native_section() {
    return "[native]\ngame = \"1.21\"\nvarneth = \"" + s_rules_revision + "\"\nmixins = \"" + s_rules_revision + "\"\n";
}

std::string rules_outcome(std::string const& text) {
    auto manifest = check_manifest(text);
    return manifest ? "ok" : manifest.error();
}

// Several texts break more than one rule to show which speaks first. A [native] table beside
// [wasm] is refused as "not both" even when its `game` is the integer 1, so that rule comes before
// the values are read into their types. A [[native.loop]] entry beside [wasm] gets the loop's own
// message instead.
TEST(ManifestRules, FirstFailingRuleSpeaks) {
    // Kept out of rules_outcome because the message for an unsupported `api` comes without this
    // prefix.
    std::string const label = "varneth-mod.toml: ";
    std::string digest(128, 'a');
    struct Case {
        std::string text;
        std::string expected;
    } cases[] = {
        {content(), "ok"},
        {content() + native_section(), "ok"},
        {content() + "[[internals]]\npath = 'p'\n", label + "internals need a [native] or [wasm] mod"},
        {content() + "[[internals]]\npath = 'p'\nkind = ''\n" + native_section(),
         label + "empty internal path, kind or hash, or duplicate internal path and kind"},
        {content() + "internals = [['p'], ['p']]\n" + native_section(),
         label + "empty internal path, kind or hash, or duplicate internal path and kind"},
        {content("con"), label + "id \"con\" is a reserved Windows device name"},
        {content("CON"), label + "id \"CON\" is not [a-z0-9_]{1,64}"},
        {content("varneth"), label + "id varneth is a namespace no mod may claim"},
        {content() + "dependencies = { " + std::string(65, 'a') + " = '*' }",
         label + "invalid dependency id \"" + std::string(65, 'a') + "\""},
        {content() + "load_before = ['nul']", label + "invalid dependency id \"nul\""},
        {content() + "incompatible = { b = { reason = '" + std::string(513, 'r') + "' } }\n"
                     "dependencies = { a = { version = '1', url = 'http://x' } }",
         label + "rule for b: reason over 512 bytes"},
        {content() + "incompatible = { b = { reason = '" + std::string(512, 'r') + "' } }", "ok"},
        {content() + "dependencies = { a = { version = '1', url = 'http://x' } }",
         label + "rule for a: url is not https://"},
        {content() + "homepage = 'http://x'", "ok"},
        {content() + "homepage = 'https://" + std::string(2041, 'x') + "'",
         label + "homepage is an http(s) link of at most 2048 characters"},
        {content() + "wasm_memory_mib = 0", label + "wasm_memory_mib 0 is not 1 to 4096 (wasm32's 4 GiB)"},
        {content() + "wasm_memory_mib = 4097", label + "wasm_memory_mib 4097 is not 1 to 4096 (wasm32's 4 GiB)"},
        {content() + "wasm_memory_mib = 4096", "ok"},
        {content() + native_section() + "[wasm]\nsha512 = '" + digest + "'\ntoolchain = 't'\n",
         label + "a mod is [native] or [wasm], not both; only [native] tables compile game code, so a wasm mod has no "
                 "mixin, bridge, state or module"},
        {content() + native_section() + "[[native.loop]]\nid = 'pump'\nloop = 'tick'\n[wasm]\nsha512 = '" + digest +
             "'\ntoolchain = 't'\n",
         label + "E_LOOP_WASM: demo:pump: tick: [[native.loop]] compiles game code; only native mods can fill a loop"},
        {content() + "[native]\ngame = 1\n[wasm]\nsha512 = '" + digest + "'\ntoolchain = 't'\n",
         label + "a mod is [native] or [wasm], not both; only [native] tables compile game code, so a wasm mod has no "
                 "mixin, bridge, state or module"},
        {content() + "[[inject]]\nx = 1", label + "[[inject]] was removed (#19576): listen through a typed hook in "
                                                  "mod_api, or change the function with [[native.mixin]]; remove the "
                                                  "[[inject]] tables"},
        {content() + native_section() + "[[native.loop]]\nid = 'pump'\nloop = 'tick'\nhelper = 'src/p.rs'\nwith = '9x'",
         label + "E_LOOP_INVALID: demo:pump: invalid with; name the slot type the helper defines"},
        {content() + "dependencies = { other_mod = '*' }\n" + native_section() +
             "[[native.mixin]]\nid = 'm'\ntarget = 'other_mod::f'\nkind = 'HEAD'\nhelper = 'src/m.rs'",
         label + "E_MIXIN_INVALID: demo:m: invalid target; a mixin targets a game function"},
        {content() + native_section() + "[[native.bridge]]\nid = 'a-b'\n[[native.bridge]]\nid = 'A_B'",
         label + "E_MIXIN_INVALID: demo:A_B: invalid id; it gives the same accessor name as bridge `a-b`"},
        {content() + native_section() + "[[native.bridge]]\nid = 'a.b'",
         label + "E_MIXIN_INVALID: demo:a.b: invalid id; a bridge id is ASCII letters, digits, `_` and `-`"},
        {content() + native_section() + "[[native.state]]\nid = 's'\n[[native.bridge]]\nid = 's'",
         label + "empty or duplicate mixin, bridge, state or loop id"},
        {content() + native_section() +
             "[[native.bridge]]\nid = 'x'\n[[native.module]]\nid = 'x'\nfile = 'f'\nname = 'n'\nsource = 'src/a.rs'",
         label + "empty or duplicate module id"},
        {content() + native_section() + "[[native.module]]\nid = 'x'\nfile = 'f'\nname = '1n'\nsource = 'src/a.rs'",
         label + "module name must be an identifier"},
        {content() + native_section() +
             "[[native.module]]\nid = 'x'\nfile = 'f'\nname = 'n'\nsource = 'src/a.rs'\nvisibility = 'public'",
         label + "module visibility must be pub or pub(crate)"},
        {content() + "[native]\ngame = '1'\nvarneth = '" + std::string(40, 'A') + "'\nmixins = '" + s_rules_revision + "'",
         label + "native requires game and exact revisions"},
        {"id = 'demo'\nname = 'D'\nversion = '1'\napi = '0.2.0'\ncapabilities = ['registries']",
         "unsupported content API 0.2.0; this Varneth reads 0.2"},
        {"id = 'demo'\nname = 'D'\nversion = '1'\napi = '0.2'\ncapabilities = []",
         label + "a content mod has capabilities = [\"registries\"]"},
        {"id = 'demo'\nname = 'D'\nversion = '1'\napi = '0.2'\ncapabilities = ['registries', 'registries']",
         label + "a content mod has capabilities = [\"registries\"]"},
        {content() + "namespaces = ['demo']", label + "namespace demo is listed twice"},
        {content() + "namespaces = ['.ns']", label + "namespace \".ns\" starts or ends with a dot"},
        {content() + "namespaces = ['minecraft']",
         label + "namespace minecraft is not a mod's to claim (only to add to its tags)"},
        {content() + "namespaces = ['A']", label + "namespace \"A\" is not [a-z0-9_.-]{1,64}"},
        {content() + "ported_from = [' ', '1', 'MIT', 'https://x']",
         label + "ported_from needs id, version and license, each at most 256 bytes"},
        {content() + "ported_from = ['a', '1', 'MIT', 'ftp://x']",
         label + "ported_from url is an http(s) link of at most 2048 characters"},
    };
    // The trace is cut to 300 bytes because some texts carry a value of hundreds or thousands of
    // characters.
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 300));
        EXPECT_EQ(rules_outcome(c.text), c.expected);
    }
    // A text that cannot be read into a manifest gives the full positioned report after the label.
    // It ends without the newline that printed() puts at the end of its own text.
    auto missing = rules_outcome("id = 'demo'\nname = 'D'\nversion = '1'\napi = '0.2'\n");
    EXPECT_EQ(missing, label + "TOML parse error at line 1, column 1\n  |\n1 | id = 'demo'\n  | ^\nmissing field `capabilities`");
}

TEST(ManifestRules, PackageAroundTheManifest) {
    // The icon is left out because none of these outcomes turns on it.
    auto read = [](std::string const& text, PackageFilesPresent files) {
        auto package = read_package_manifest(text, std::nullopt, files);
        return package ? "ok" : package.error();
    };
    std::string digest(128, 'a');
    // Ends inside [wasm], so the `built_with` appended further down becomes a key of that table.
    std::string wasm = content() + "[wasm]\nsha512 = '" + digest + "'\ntoolchain = 't'\n";
    EXPECT_EQ(read(content(), {}), "ok");
    EXPECT_EQ(read(content(), {.has_mod_wasm = true}), "mod.wasm needs a [wasm] section");
    // The source flags agree with the declaration here, which leaves the absent mod.wasm as the
    // only fault.
    EXPECT_EQ(read(wasm, {true, true, false}), "[wasm] is declared but the package has no mod.wasm");
    EXPECT_EQ(read(wasm, {true, true, true}), "ok");
    // [wasm] without `built_with` declares code, and `src` alone does not make a source project:
    // Cargo.toml must be there too.
    EXPECT_EQ(read(wasm, {false, true, true}), "inconsistent code declaration ([native] or [wasm]) and source");
    // With `built_with` no code is declared, so the same lone `src` is now one file group too
    // many.
    EXPECT_EQ(read(wasm + "built_with = 'x'", {false, true, true}),
              "inconsistent code declaration ([native] or [wasm]) and source");
    EXPECT_EQ(read(wasm + "built_with = 'x'", {false, false, true}), "ok");
}

TEST(ManifestRules, Predicates) {
    std::map<std::string, Property> properties{
        {"a", true}, {"b", std::int64_t{1}}, {"c", 1.5}, {"d", std::string("x")}};
    // Four one-byte keys make 4, then the flag adds 1, the two numbers 8 each and the text "x" 1:
    // 4 + 1 + 8 + 8 + 1 = 22.
    EXPECT_EQ(properties_size(properties), 22u);
    // A space followed by U+3000, which is three bytes in UTF-8; a test of single ASCII bytes
    // would miss it.
    EXPECT_TRUE(is_blank(" \xe3\x80\x80"));
    EXPECT_FALSE(is_blank("a"));
    EXPECT_FALSE(has_non_id_char("a-B_9"));
    EXPECT_TRUE(has_non_id_char("a.b"));
    EXPECT_TRUE(is_commit_revision(s_rules_revision));
    // The length is right, so only the upper case can refuse it.
    EXPECT_FALSE(is_commit_revision(std::string(40, 'A')));
    EXPECT_TRUE(is_identifier("_a1"));
    EXPECT_FALSE(is_identifier("1a"));
}

}  // namespace
}  // namespace varneth::mod_package::manifest
