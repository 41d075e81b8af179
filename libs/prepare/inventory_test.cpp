/*
 * Tests the class file parser and the jar inventory on class files put together byte by byte, so
 * damaged ones are as easy to make as whole ones. u16 and utf8_entry give the smallest pieces,
 * class_file joins them into a file, and with_source covers the usual case. The first test hands
 * such bytes straight to parse_class_file; the second packs them into jars for jar_inventory.
 */
#include "prepare/inventory.hpp"

#include <gtest/gtest.h>

#include "prepare/files.hpp"
#include "support/temp_root.hpp"
#include "support/zip_maker.hpp"

namespace varneth::prepare {
namespace {

// High byte first, as class files store numbers: 258 gives 01 02. Only the low 16 bits are kept.
std::string u16(unsigned value) {
    return {static_cast<char>(value >> 8), static_cast<char>(value & 0xFF)};
}

std::string utf8_entry(std::string const& text) {
    return "\x01" + u16(text.size()) + text;
}

// A class file with the given raw pool entries (occupying `slots` numbers), `methods`
// empty methods and the class's own raw attribute list.
std::string class_file(std::vector<std::string> const& pool, unsigned slots, unsigned methods,
                       std::string const& attributes) {
    // The explicit length keeps the zero bytes, which would otherwise end the literal.
    std::string bytes("\xCA\xFE\xBA\xBE\x00\x00\x00\x3D", 8);
    // The stored count is one more than the last index. slots is passed apart from the pool,
    // because a Long is one entry but takes two numbers.
    bytes += u16(slots + 1);
    for (auto const& entry : pool) {
        bytes += entry;
    }
    // Zeros stand for the flags, class and superclass, so no class name resolves; no interfaces
    // and no fields follow.
    bytes += std::string(6, '\0') + u16(0) + u16(0) + u16(methods);
    for (unsigned i = 0; i < methods; ++i) {
        bytes += std::string(6, '\0') + u16(0);
    }
    return bytes + attributes;
}

std::string source_attribute(unsigned name_index, unsigned text_index) {
    return u16(1) + u16(name_index) + std::string("\0\0\0\x02", 4) + u16(text_index);
}

// A class whose SourceFile attribute names `source`.
std::string with_source(std::string const& source, unsigned methods = 1) {
    return class_file({utf8_entry("SourceFile"), utf8_entry(source)}, 2, methods, source_attribute(1, 2));
}

TEST(JarInventory, ClassFilesAreReadAsFarAsNeeded) {
    // A tag and eight value bytes. As the first entry it takes slots 1 and 2, so the "SourceFile"
    // text after it is number 3 and index 2 leads to a slot without text.
    std::string const long_entry = std::string("\x05", 1) + std::string(8, '\0');
    struct Case {
        char const* what;
        std::string bytes;
        std::string outcome;  // "{methods}:{source}" or the error
    };
    // The cut at 30 falls in the second constant: header and count take 10 bytes, "SourceFile" 13,
    // the next tag and length 3, so only 4 of the 10 bytes of "Outer.java" are left.
    std::vector<Case> cases = {
        {"a SourceFile", with_source("Outer.java", 3), "3:Outer.java"},
        {"no attributes", class_file({}, 0, 2, u16(0)), "2:"},
        {"an attribute name outside the pool is ignored", class_file({}, 0, 0, source_attribute(9, 1)), "0:"},
        {"cut short", with_source("Outer.java").substr(0, 30), "Truncated class file"},
        {"three bytes", "\xCA\xFE\xBA", "Truncated class file"},
        {"wrong magic", "\xCA\xFE\xBA\xBF" + std::string(20, '\0'), "Invalid class file magic"},
        {"pool tag 2", class_file({"\x02"}, 1, 0, u16(0)), "Unknown constant pool tag: 2"},
        {"SourceFile of length 3",
         class_file({utf8_entry("SourceFile")}, 1, 0, u16(1) + u16(1) + std::string("\0\0\0\x03xyz", 7)),
         "Malformed SourceFile attribute"},
        {"SourceFile naming the second slot of a Long",
         class_file({long_entry, utf8_entry("SourceFile")}, 3, 0, source_attribute(3, 2)),
         "SourceFile points outside the constant pool"},
        {"SourceFile index 0", class_file({utf8_entry("SourceFile")}, 1, 0, source_attribute(1, 0)),
         "SourceFile points outside the constant pool"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        auto parsed = parse_class_file(c.bytes);
        if (parsed) {
            EXPECT_EQ(std::to_string(parsed->methods) + ":" + parsed->source_file, c.outcome);
        } else {
            EXPECT_EQ(parsed.error(), c.outcome);
        }
    }
}

TEST(JarInventory, AJarIsSummedUpByClassPackageAndSource) {
    testing::TempRoot temp;
    auto jar = temp.path() / "game.jar";
    // Outer and Outer$Inner share a source, so six classes give five sources; the methods add up
    // to 2+1+0+1+1+0 = 5. Third's empty SourceFile text counts as absent, and its source comes
    // from the entry name.
    testing::make_zip(jar, {{"a/b/Outer.class", with_source("Outer.java", 2)},
                            {"a/b/Outer$Inner.class", with_source("Outer.java", 1)},
                            {"c/Foo.class", with_source("Other.java", 0)},
                            {"c/Bar$1.class", class_file({}, 0, 1, u16(0))},
                            {"a/b/Third.class", with_source("", 1)},
                            {"Top.class", class_file({}, 0, 0, u16(0))},
                            {"assets/readme.txt", "text"},
                            {"c/", ""}});
    auto inventory = jar_inventory(jar);
    ASSERT_TRUE(inventory.has_value()) << inventory.error();
    auto const* classes = inventory->get("classes")->as_array();
    ASSERT_EQ(classes->size(), 6u);
    EXPECT_EQ(*(*classes)[3].get("source")->as_str(), "c/Bar.java");
    EXPECT_EQ(*(*classes)[4].get("source")->as_str(), "a/b/Third.java");
    auto summary = *inventory;
    // Drops classes, the last key, and then jar_sha256, the first; both are looked at separately.
    summary.as_object()->pop_back();
    summary.as_object()->erase(summary.as_object()->begin());
    EXPECT_EQ(pyjson::to_string(summary, pyjson::k_compact_style),
              R"({"class_count":6,"expected_source_files":["Top.java","a/b/Outer.java","a/b/Third.java",)"
              R"("c/Bar.java","c/Other.java"],"method_count":5,"packages":{"a/b":3,"c":2,".":1}})");
    EXPECT_EQ(*inventory->get("jar_sha256")->as_str(), hash_file(jar, "sha256").value());
    EXPECT_EQ(pyjson::to_string((*classes)[0], pyjson::k_compact_style),
              R"({"class":"a/b/Outer.class","source":"a/b/Outer.java","bytecode_bytes":)" +
                  std::to_string(with_source("Outer.java", 2).size()) + R"(,"methods":2})");

    testing::make_zip(temp.path() / "empty.jar", {{"readme.txt", "x"}});
    // The first 81 characters hold the digest: 15 up to its opening quote, 64 hex digits, then a
    // quote and a comma.
    EXPECT_EQ(pyjson::to_string(jar_inventory(temp.path() / "empty.jar").value(), pyjson::k_compact_style).substr(81),
              R"("class_count":0,"expected_source_files":[],"method_count":0,"packages":{},"classes":[]})");

    for (auto source : {"../x.java", "a\\b.java", "."}) {
        SCOPED_TRACE(source);
        testing::make_zip(temp.path() / "bad.jar", {{"p/Bad.class", with_source(source)}});
        EXPECT_EQ(jar_inventory(temp.path() / "bad.jar").error(), "Unsafe SourceFile attribute in p/Bad.class");
    }
    // The magic is whole, so the failure comes from the eight-byte skip after that check.
    testing::make_zip(temp.path() / "cut.jar", {{"p/Cut.class", "\xCA\xFE\xBA\xBE\x00"}});
    EXPECT_EQ(jar_inventory(temp.path() / "cut.jar").error(), "p/Cut.class: Truncated class file");
}

}  // namespace
}  // namespace varneth::prepare
