/*
 * Builds small WebAssembly modules byte by byte and compares the verdict of the mod.wasm check on
 * them with the expected one. The helpers nest: leb() encodes numbers, name() and section() put
 * lengths in front of bytes, and ModuleParts::build() joins the sections into a module that passes
 * until a test changes one of its parts. The first test calls the validator directly with a table
 * of modules. The other two go through the cached entry point, which also takes the expected
 * digest, and the last of them reads the validation counter as a difference from its starting
 * value.
 */
#include "mod_package/files/wasm_check.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "base/files.hpp"
#include "support/test_paths.hpp"

namespace varneth::mod_package::files {
namespace {

std::string wasm_fixture(std::string const& name) {
    return base::read_whole_file(testing::source_folder() / "libs/mod_package/files/fixtures/wasm" / name).value();
}

std::string upper(std::string text) {
    for (char& c : text) {
        // The cast to unsigned char is needed because std::toupper is undefined for negative char
        // values.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return text;
}

// Unsigned LEB128: seven bits a byte, lowest first, with the top bit set while more bytes follow.
// 300 becomes 0xAC 0x02. The loop tests at its end so that 0 still gives one byte.
std::string leb(std::uint64_t value) {
    std::string out;
    do {
        std::uint8_t b = value & 0x7F;
        value >>= 7;
        out.push_back(static_cast<char>(b | (value ? 0x80 : 0)));
    } while (value);
    return out;
}

std::string name(std::string_view text) { return leb(text.size()) + std::string(text); }

// The size is taken from the payload, so a test that wants a broken section has to break the
// payload's content.
std::string section(std::uint8_t id, std::string const& payload) {
    return std::string(1, static_cast<char>(id)) + leb(payload.size()) + payload;
}

// The title is part of the payload, so the section's size covers it too.
std::string custom(std::string_view title, std::string const& payload) { return section(0, name(title) + payload); }

// Gives the six bytes 01 04 10 04 00 00: subsection 1, its size 4, then the memory size 16, the
// memory alignment as a power of two, the table size and the table alignment.
std::string memory_info() {
    std::string info = leb(16) + leb(4) + leb(0) + leb(0);
    return std::string("\x01", 1) + leb(info.size()) + info;
}

struct Import {
    std::string module;
    std::string field;
    std::string description;  // kind byte and type

    // Kind 0 is a function. build() counts these imports because they take the first function
    // indexes.
    bool function() const { return description[0] == '\0'; }
};

// Kind 2 is a memory; flags 0 mean no maximum, and the minimum is 1 page. The explicit length
// keeps the zero byte in the string.
Import const s_memory{"env", "memory", std::string("\x02\x00\x01", 3)};

struct Export {
    std::string field;
    std::uint8_t kind = 0;
    std::uint32_t index = 0;  // among the module's own functions or globals
};

// Functions 0, 1 and 2; the first entry relies on the default kind and index. varneth_layout has
// to stay last, because tests remove it with pop_back().
std::vector<Export> const s_entry_points{{"varneth_in"}, {"varneth_hook", 0, 1}, {"varneth_layout", 0, 2}};

// A module of type () -> () functions that do nothing, with the given imports,
// exports and custom sections; one i32 global is defined for exports to name.
struct ModuleParts {
    std::vector<Import> imports{s_memory};
    std::vector<Export> exports = s_entry_points;
    std::vector<std::string> customs{custom("dylink.0", memory_info())};
    // No local groups, then end.
    std::string code_body = std::string("\x00\x0b", 2);

    std::string build() const {
        // Magic and version. The length is given because the literal starts with a zero byte and
        // would otherwise make an empty string.
        std::string out("\0asm\x01\0\0\0", 8);
        for (auto const& extra : customs) {
            out += extra;
        }
        // Type 0: the function form 0x60 with no parameters and no results.
        out += section(1, leb(1) + std::string("\x60\x00\x00", 3));
        std::string imports = leb(this->imports.size());
        std::uint32_t function_imports = 0;
        for (auto const& import : this->imports) {
            imports += name(import.module) + name(import.field) + import.description;
            function_imports += import.function();
        }
        out += section(2, imports);
        out += section(3, leb(3) + std::string(3, '\0'));
        // One immutable i32 global, initialised by i32.const 0 and the end byte.
        out += section(6, leb(1) + std::string("\x7f\x00\x41\x00\x0b", 5));
        std::string exports = leb(this->exports.size());
        for (auto const& item : this->exports) {
            // Own functions are numbered after the imported ones: with one function import, own
            // function 2 is exported as index 3. Other kinds are written unshifted, which holds
            // while no module here both imports and exports a global.
            exports += name(item.field) + static_cast<char>(item.kind) +
                       leb(item.index + (item.kind == 0 ? function_imports : 0));
        }
        out += section(7, exports);
        std::string body = leb(code_body.size()) + code_body;
        out += section(10, leb(3) + body + body + body);
        return out;
    }
};

TEST(WasmCheck, ValidatesTheSharedGroupRules) {
    auto with_import = [](Import import) {
        ModuleParts parts;
        parts.imports.push_back(std::move(import));
        return parts.build();
    };
    // Replaces the whole list, so a case that still wants dylink.0 has to pass it again.
    auto with_customs = [](std::vector<std::string> customs) {
        ModuleParts parts;
        parts.customs = std::move(customs);
        return parts.build();
    };
    std::string const function_type("\x00\x00", 2);
    std::string const i32_global("\x03\x7f\x00", 3);
    ModuleParts hook_as_global;
    // Kind 3 is a global, and index 0 is the one global that build() defines.
    hook_as_global.exports = {{"varneth_in"}, {"varneth_hook", 3, 0}, {"varneth_layout", 0, 2}};
    ModuleParts no_layout;
    no_layout.exports.pop_back();
    ModuleParts legacy_try;
    legacy_try.code_body = std::string("\x00\x06\x40\x19\x0b\x0b", 6);  // try, catch_all, end
    ModuleParts try_table;
    try_table.code_body = std::string("\x00\x1f\x40\x00\x0b\x0b", 6);  // try_table without catches
    std::string component = ModuleParts{}.build();
    // Overwrites the four bytes after the magic with a component's version and layer; the rest is
    // still the passing module, so these bytes alone decide the case.
    component.replace(4, 4, std::string("\x0d\x00\x01\x00", 4));
    // The data section has a size of 2 but declares 0 segments, so the "x" is left over inside it.
    std::string short_section = ModuleParts{}.build() + section(11, leb(0) + "x");

    struct Case {
        char const* label;
        std::string module;
        WasmCheck expected;
    };
    // Apart from the two fixture files, the cases start from the passing module and differ in one
    // respect, so a wrong verdict points at one rule. In the subsection case, id 2 claims 5 bytes
    // and none follow.
    Case const cases[] = {
        {"the committed member", wasm_fixture("member.wasm"), WasmCheck::Passed},
        {"the built member", ModuleParts{}.build(), WasmCheck::Passed},
        {"legacy exceptions (wasm_fixture)", wasm_fixture("legacy_try.wasm"), WasmCheck::Invalid},
        {"legacy exceptions", legacy_try.build(), WasmCheck::Invalid},
        {"try_table", try_table.build(), WasmCheck::Passed},
        {"no dylink.0", with_customs({}), WasmCheck::Invalid},
        {"dylink.0 twice", with_customs({custom("dylink.0", memory_info()), custom("dylink.0", memory_info())}),
         WasmCheck::Invalid},
        {"no memory information", with_customs({custom("dylink.0", "")}), WasmCheck::Invalid},
        {"memory information twice", with_customs({custom("dylink.0", memory_info() + memory_info())}),
         WasmCheck::Invalid},
        {"a subsection past its section", with_customs({custom("dylink.0", memory_info() + "\x02\x05")}),
         WasmCheck::Invalid},
        {"other custom sections", with_customs({custom("name", "anything"), custom("dylink.0", memory_info())}),
         WasmCheck::Passed},
        {"no varneth_layout", no_layout.build(), WasmCheck::Invalid},
        {"varneth_hook as a global", hook_as_global.build(), WasmCheck::Invalid},
        {"a table named memory", with_import({"env", "memory", std::string("\x01\x70\x00\x00", 4)}),
         WasmCheck::Invalid},
        {"the function table", with_import({"env", "__indirect_function_table", std::string("\x01\x70\x00\x00", 4)}),
         WasmCheck::Passed},
        {"host_reply as a function", with_import({"varneth", "host_reply", function_type}), WasmCheck::Passed},
        {"host_reply as a global", with_import({"varneth", "host_reply", i32_global}), WasmCheck::Invalid},
        {"a game function", with_import({"varneth", "game::world#tick", function_type}), WasmCheck::Passed},
        {"a path without #", with_import({"varneth", "game::world", function_type}), WasmCheck::Invalid},
        {"any env function", with_import({"env", "abort", function_type}), WasmCheck::Passed},
        {"an env global of another name", with_import({"env", "__heap_base", i32_global}), WasmCheck::Invalid},
        {"the stack pointer", with_import({"env", "__stack_pointer", i32_global}), WasmCheck::Passed},
        {"a GOT entry", with_import({"GOT.mem", "counter", i32_global}), WasmCheck::Passed},
        {"another module", with_import({"wasi_snapshot_preview1", "fd_write", function_type}), WasmCheck::Invalid},
        {"a component", component, WasmCheck::Invalid},
        {"a section past its end", short_section, WasmCheck::Invalid},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(validate_mod_wasm(c.module), c.expected);
    }
}

TEST(WasmCheck, ChecksSizeMagicAndDigestFirst) {
    std::string member = wasm_fixture("member.wasm");
    // Padded with a custom section "pad" to exactly the limit: its id, a five-byte
    // size, the name and the padding.
    std::size_t padding = k_mod_wasm_size_limit - member.size() - (1 + 5 + 4);
    // The payload counts the name "pad" as 4 bytes: its length byte and three letters.
    std::uint64_t payload = padding + 4;
    std::string size(5, '\0');
    // Sets the continuation bit on the first four bytes whatever the value, so the size field is
    // five bytes wide, as the padding calculation assumes. leb() would use the fewest bytes and
    // could miss the limit.
    for (int i = 0; i < 5; ++i) {
        size[i] = static_cast<char>(((payload >> (7 * i)) & 0x7F) | (i < 4 ? 0x80 : 0));
    }
    std::string at_limit = member + std::string(1, '\0') + size + name("pad") + std::string(padding, 'p');
    // Stops the test here if the arithmetic is off, since the two limit cases would then prove
    // nothing.
    ASSERT_EQ(at_limit.size(), k_mod_wasm_size_limit);
    std::string past_limit = at_limit + "p";

    struct Case {
        char const* label;
        std::string module;
        std::string digest;
        WasmCheck expected;
    };
    std::string text = "plain text, not a module";
    // The short, the text and the oversized inputs come with their right digests, so their
    // verdicts can't come from a digest mismatch.
    Case const cases[] = {
        {"three bytes", std::string("\0as", 3), wasm_sha512_hex(std::string("\0as", 3)), WasmCheck::NotWasm},
        {"a text file", text, wasm_sha512_hex(text), WasmCheck::NotWasm},
        {"the digest in capitals", member, upper(wasm_sha512_hex(member)), WasmCheck::DigestMismatch},
        {"another digest", member, std::string(128, '0'), WasmCheck::DigestMismatch},
        {"the right digest", member, wasm_sha512_hex(member), WasmCheck::Passed},
        {"exactly 64 MiB", at_limit, wasm_sha512_hex(at_limit), WasmCheck::Passed},
        {"a byte more", past_limit, wasm_sha512_hex(past_limit), WasmCheck::TooLarge},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(check_mod_wasm_cached(c.digest, c.module), c.expected);
    }
}

TEST(WasmCheck, ValidatesAModuleOnceAndAFailureEveryTime) {
    // Custom sections make modules no other test has checked.
    ModuleParts passing;
    passing.customs.push_back(custom("unique", "once"));
    // Differs from the passing module by one export, so its bytes and digest differ as well.
    ModuleParts failing = passing;
    failing.exports.pop_back();
    std::string good = passing.build();
    std::string bad = failing.build();

    auto before = wasm_validation_count();
    EXPECT_EQ(check_mod_wasm_cached(wasm_sha512_hex(good), good), WasmCheck::Passed);
    EXPECT_EQ(check_mod_wasm_cached(wasm_sha512_hex(good), good), WasmCheck::Passed);
    // Two passing calls validate once: the second is answered from the first result.
    EXPECT_EQ(wasm_validation_count() - before, 1u);
    EXPECT_EQ(check_mod_wasm_cached(wasm_sha512_hex(bad), bad), WasmCheck::Invalid);
    EXPECT_EQ(check_mod_wasm_cached(wasm_sha512_hex(bad), bad), WasmCheck::Invalid);
    // Both failing calls validate again: 1 + 2 = 3. A failure is not remembered.
    EXPECT_EQ(wasm_validation_count() - before, 3u);
}

}  // namespace
}  // namespace varneth::mod_package::files
