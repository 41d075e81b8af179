/*
 * Writes small zip archives to a temporary folder, runs them through read_package_archive and
 * compares the result with the exact sentence a user would see. The first test takes mostly
 * content packages with one thing wrong, the second an archive whose two directories disagree, and
 * the third packages with native or WebAssembly code, where every path is judged. Because whole
 * sentences are compared, a changed wording or a changed order of checks fails here too.
 */
#include "mod_package/files/package_reader.hpp"

#include <gtest/gtest.h>
#include <png.h>

#include <fstream>
#include <iterator>

#include "base/files.hpp"
#include "mod_package/files/wasm_check.hpp"
#include "support/temp_root.hpp"
#include "support/test_paths.hpp"
#include "support/zip_maker.hpp"

namespace varneth::mod_package::files {
namespace {

using testing::ZipEntry;

// A grey PNG of the given size, written with libpng.
std::string png_bytes(std::uint32_t width, std::uint32_t height) {
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng hands back the pointer given here, so each piece it produces is appended to the
    // string. The string needs no flush function, hence the last null.
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t length) {
            static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<char*>(data), length);
        },
        nullptr);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // At 8 bits of grey a pixel is one byte, so a row is width bytes long, and the same row serves
    // for the whole height.
    std::vector<png_byte> row(width, 128);
    for (std::uint32_t y = 0; y < height; ++y) {
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

std::string const s_reader_revision(40, 'a');
// Ends at the top level of the TOML, so tests can append a comment or a [native] or [wasm] table.
std::string const s_reader_manifest =
    "id = \"demo\"\nname = \"Demo\"\nversion = \"1.0.0\"\napi = \"0.2\"\ncapabilities = [\"registries\"]\n";
// Built from the two strings above while the program starts. Such objects are initialized in the
// order they stand in the file, so this one must stay below them.
std::string const s_native_manifest =
    s_reader_manifest + "[native]\ngame = \"1.21\"\nvarneth = \"" + s_reader_revision + "\"\nmixins = \"" + s_reader_revision + "\"\n";

class PackageReader : public ::testing::Test {
protected:
    // Folds the three outcomes into one string: "ok", the refusal, or a failure to open marked
    // with "open: ", so that a broken zip can't be mistaken for a refusal by the reader. Every
    // call writes over the same package.vmod.
    std::string read(std::vector<ZipEntry> const& entries) {
        auto path = m_temp.path() / "package.vmod";
        testing::make_zip_entries(path, entries);
        auto archive = archives::ZipArchive::open(path);
        if (!archive) {
            return "open: " + archive.error();
        }
        auto package = read_package_archive(**archive);
        return package ? "ok" : package.error();
    }

    testing::TempRoot m_temp;
};

// Most cases pair a valid manifest with one odd entry, so the refusal can come from that entry
// alone. The oversized manifest hides its 32 MiB in a TOML comment, which leaves its length as the
// only thing wrong. A few cases expect "ok" and mark the border, such as a 1×1 icon or a stray
// notes.txt, which a content mod may carry.
TEST_F(PackageReader, RefusesHostileArchives) {
    ZipEntry manifest{"varneth-mod.toml", s_reader_manifest};
    struct Case {
        std::vector<ZipEntry> entries;
        std::string expected;
    } cases[] = {
        {{manifest, {"assets/demo/a.png", "x"}}, "ok"},
        {{manifest, {"../x", "x"}}, "invalid package path: \"../x\": entry names have no empty, `.` or `..` parts; rename it"},
        {{manifest, {"/etc/x", "x"}}, "invalid package path: \"/etc/x\": entry names are relative and separated by `/`; rename it"},
        {{manifest, {"C:/x", "x"}}, "invalid package path: \"C:/x\": entry names are relative and separated by `/`; rename it"},
        {{manifest, {"a\\b", "x"}}, "invalid package path: \"a\\\\b\": entry names are relative and separated by `/`; rename it"},
        {{manifest, {"CON/readme.txt", "x"}},
         "invalid package path: \"CON/readme.txt\": no part of an entry name may be a Windows device name; rename it"},
        {{manifest, {"Textures/A.png", "x"}, {"textures/a.png", "x"}}, "duplicate package path, ignoring case: textures/a.png"},
        {{manifest, {"a", "x"}, {"a/", ""}}, "duplicate package path, ignoring case: a/"},
        {{manifest, {"assets/demo/link", "target", 0120777}}, "assets/demo/link: unsupported file type in a content mod"},
        {{manifest, {"assets/demo/folder", "", 040755}}, "assets/demo/folder: unsupported file type in a content mod"},
        {{manifest, {"assets/demo/readme.txt", "harmless", 0100755}},
         "assets/demo/readme.txt: unsupported executable file in a content mod"},
        {{manifest, {"assets/demo/A.CLASS", "x"}}, "assets/demo/A.CLASS: unsupported executable file in a content mod"},
        {{manifest, {"rust/lib.rs", "x"}}, "rust/lib.rs: unsupported package path"},
        {{manifest, {"icon.png", png_bytes(300, 299)}}, "icon.png must be square and at most 512×512"},
        {{manifest, {"icon.png", png_bytes(513, 513)}}, "icon.png must be square and at most 512×512"},
        {{manifest, {"icon.png", png_bytes(1, 1)}}, "ok"},
        {{manifest, {"icon.png", png_bytes(16, 16).substr(0, 60)}}, "icon.png: unexpected end of file"},
        {{manifest, {"uses.json", "{}"}}, "a content mod has no code, so no uses.json"},
        {{manifest, {"src/", ""}}, "inconsistent code declaration ([native] or [wasm]) and source"},
        {{manifest, {"notes.txt", "x"}}, "ok"},
        {{{"varneth-mod.toml", s_reader_manifest + "# " + std::string(32u << 20, 'a'), std::nullopt, std::nullopt, true}},
         "varneth-mod.toml: over 32 MiB"},
        {{{"other.txt", "x"}}, "varneth-mod.toml: file not found"},
        {{{"varneth-mod.toml", "id = \"con\"\n"}}, "varneth-mod.toml: TOML parse error at line 1, column 1\n  |\n"
                                                   "1 | id = \"con\"\n  | ^\nmissing field `name`"},
        {{{"layouts.json", "{\"l\": {\"T\": \"x\"}}"}, manifest}, "layouts.json: l type T: expected 16 lowercase hex digits"},
    };
    for (auto const& c : cases) {
        // Names the last entry, which in most cases is the odd one; where the manifest comes last,
        // the trace shows that name instead.
        SCOPED_TRACE(c.entries.back().name);
        EXPECT_EQ(read(c.entries), c.expected);
    }
}

// The central directory lists a texture, while the local header in front of its bytes
// names a program: a reader that walks local headers would unpack something unchecked.
TEST_F(PackageReader, RefusesAnEntryWhoseLocalHeaderDiffers) {
    auto path = m_temp.path() / "package.vmod";
    // The texture comes first so that its local header starts at byte 0 of the file, which the
    // patch below counts on.
    testing::make_zip_entries(path, {{"assets/demo/a.png", "x"}, {"varneth-mod.toml", s_reader_manifest}});
    std::string bytes;
    {
        // The inner block closes this stream before the same file is truncated and written again.
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // A local header has 30 fixed bytes and then the name. Both names are 17 characters long, so
    // nothing behind them moves and the offsets in the central directory stay right.
    bytes.replace(30, 17, "assets/demo/a.exe");
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    auto archive = archives::ZipArchive::open(path);
    // Opening still works, as the central directory is untouched. The mismatch is found by the
    // local header check that begins each round of the reader's loop.
    ASSERT_TRUE(archive) << archive.error();
    EXPECT_EQ(read_package_archive(**archive).error(),
              "invalid Zip archive: \"assets/demo/a.png\": its local header names \"assets/demo/a.exe\"");
}

TEST_F(PackageReader, ChecksEveryPathOfACodePackage) {
    // The accepted base package. README.md and Cargo.lock are in it to show that they belong to
    // the known paths of a code package.
    std::vector<ZipEntry> native{{"varneth-mod.toml", s_native_manifest}, {"Cargo.toml", "[package]"},
                                 {"src/lib.rs", "fn x() {}"}, {"README.md", "x"}, {"Cargo.lock", ""}};
    EXPECT_EQ(read(native), "ok");
    // Copies the base package for each call, so every refusal below is caused by the one added
    // entry.
    auto with = [&](ZipEntry extra) {
        auto entries = native;
        entries.push_back(std::move(extra));
        return read(entries);
    };
    // The same file is accepted in a content mod; declaring code is what makes an unlisted path an
    // error.
    EXPECT_EQ(with({"notes.txt", "x"}), "unexpected package path: notes.txt");
    EXPECT_EQ(with({"assets/other/a.png", "x"}),
              "assets/other/a.png: a mod adds files in its own namespaces (assets/demo/ and those listed in namespaces), "
              "to vanilla and convention (c) tags, to the villagers' work-block tags "
              "(data/varneth/tags/block/villager_secondary_poi/<job>.json, <job> of [a-z0-9_]), or to vanilla's atlases");
    EXPECT_EQ(with({"assets/demo/A.png", "x"}), "\"assets/demo/A.png\" is not a plain assets/ or data/ path");
    // A foreign namespace is allowed for vanilla tags, unlike the foreign texture two checks
    // above.
    EXPECT_EQ(with({"data/minecraft/tags/block/x.json", "{}"}), "ok");
    // The entry holds 64 bytes but records one byte more than 16 MiB. The refusal shows that the
    // recorded size is what counts against the limit.
    EXPECT_EQ(with({"assets/demo/big.bin", std::string(64, '\0'), std::nullopt, (16u << 20) + 1}),
              "assets/demo/big.bin exceeds the content file size limit");
    // A SHA-512 digest is 64 bytes, so 128 hex digits; this one has the right form and the wrong
    // value.
    EXPECT_EQ(read({{"varneth-mod.toml", s_reader_manifest + "[wasm]\nsha512 = '" + std::string(128, 'a') +
                                             "'\ntoolchain = 't'\nbuilt_with = 'x'\n"},
                    {"mod.wasm", std::string("\0asm", 4)}}),
              "mod.wasm doesn't match its [wasm] sha512");
    std::string module =
        base::read_whole_file(testing::source_folder() / "libs/mod_package/files/fixtures/wasm/member.wasm").value();
    // The single quotes are TOML literal strings, in which nothing needs escaping.
    auto wasm_manifest = [&](std::string const& digest) {
        return s_reader_manifest + "[wasm]\nsha512 = '" + digest + "'\ntoolchain = 't'\nbuilt_with = 'x'\n";
    };
    // The digest is computed from the module just read, so the fixture can be replaced without
    // touching this test.
    EXPECT_EQ(read({{"varneth-mod.toml", wasm_manifest(wasm_sha512_hex(module))}, {"mod.wasm", module}}), "ok");
    // A WebAssembly mod is a code package too: a stray file or a foreign namespace is refused.
    EXPECT_EQ(read({{"varneth-mod.toml", wasm_manifest(wasm_sha512_hex(module))}, {"mod.wasm", module}, {"notes.txt", "x"}}),
              "unexpected package path: notes.txt");
    // The first 52 characters reach as far as "its own name", enough to tell this refusal apart;
    // its full wording is compared in the native case above.
    EXPECT_EQ(read({{"varneth-mod.toml", wasm_manifest(wasm_sha512_hex(module))}, {"mod.wasm", module},
                    {"assets/other/a.png", "x"}})
                  .substr(0, 52),
              "assets/other/a.png: a mod adds files in its own name");
    // Both the digest and the bytes are wrong here. The answer names the format, so that is judged
    // before the digest.
    EXPECT_EQ(read({{"varneth-mod.toml", wasm_manifest(wasm_sha512_hex("x"))}, {"mod.wasm", "text"}}),
              "mod.wasm is not a WebAssembly file");
}

}  // namespace
}  // namespace varneth::mod_package::files
