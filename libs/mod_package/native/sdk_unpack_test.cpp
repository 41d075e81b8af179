/*
 * Builds tar.xz archives in memory and checks what the unpacker makes of them, from plain entries
 * to names and records it must refuse. A list of entries becomes ustar or GNU headers with padded
 * bodies, is compressed with liblzma, written to a temporary folder and unpacked; the outcome is
 * compared as text, with "ok" for success. The second test drives the whole path from the
 * `sdk.json` listing to the finished folder, and its steps build on each other, so their order
 * matters.
 */
#include "mod_package/native/sdk_unpack.hpp"

#include <gtest/gtest.h>
#include <lzma.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "base/digest.hpp"
#include "base/files.hpp"
#include "support/temp_root.hpp"

namespace varneth::mod_package::native {
namespace {

namespace fs = std::filesystem;

// One archive member. `type` is the tar type byte: '0' a regular file, '5' a folder, '2' a
// symbolic link, 'x' a PAX header whose records sit in `body` and apply to the next entry.
struct TarEntry {
    std::string name;
    std::string body;
    char type = '0';
    unsigned mode = 0644;
    // The ustar prefix field; a GNU header keeps its access time there instead.
    std::string prefix{};
    bool gnu = false;
};

// Zero-padded octal that fills a header field of `width` bytes, the closing NUL included: 0644 at
// width 8 gives "0000644" and the NUL.
std::string octal(std::uint64_t value, std::size_t width) {
    std::string text = fmt::format("{:0{}o}", value, width - 1);
    return text + '\0';
}

// Each entry becomes a 512-byte header and its body, and two zero blocks end the archive. The name
// field holds 100 bytes, so a longer name is cut; a long one has to come through a PAX entry.
std::string tar(std::vector<TarEntry> const& entries) {
    std::string out;
    for (auto const& entry : entries) {
        std::string header(512, '\0');
        header.replace(0, std::min<std::size_t>(entry.name.size(), 100), entry.name.substr(0, 100));
        header.replace(100, 8, octal(entry.mode, 8));
        header.replace(108, 8, octal(0, 8));
        header.replace(116, 8, octal(0, 8));
        header.replace(124, 12, octal(entry.body.size(), 12));
        header.replace(136, 12, octal(0, 12));
        header[156] = entry.type;
        if (entry.gnu) {
            // GNU's magic and version run together over eight bytes, where ustar has "ustar", a
            // NUL and then "00". The time written at 345 lies where ustar keeps its prefix, so a
            // reader that ignores the magic would take the digits for a folder name.
            header.replace(257, 8, std::string("ustar  \0", 8));
            header.replace(345, 12, octal(1700000000, 12));
        } else {
            header.replace(257, 6, std::string("ustar\0", 6));
            header.replace(263, 2, "00");
            header.replace(345, entry.prefix.size(), entry.prefix);
        }
        // The checksum is defined over the header with its own field read as eight spaces, so the
        // spaces go in before the sum and the result replaces them afterwards. Any field set after
        // this point would make the sum wrong.
        header.replace(148, 8, std::string(8, ' '));
        unsigned sum = 0;
        for (unsigned char c : header) {
            sum += c;
        }
        header.replace(148, 8, octal(sum, 7) + " ");
        // Bodies are padded to a whole block. The outer remainder keeps an exact fit from gaining
        // an extra block: 1 byte gets 511 zeros, while 0 or 4096 bytes get none.
        out += header + entry.body + std::string((512 - entry.body.size() % 512) % 512, '\0');
    }
    return out + std::string(1024, '\0');
}

// A PAX record starts with its own length in decimal, and that length counts its own digits. For
// `path` and `late.txt` the rest is 15 bytes; the guess 16 fails because 2 + 15 is 17, and 17 then
// fits, giving "17 path=late.txt".
std::string pax(std::string const& key, std::string const& value) {
    std::string record = " " + key + "=" + value + "\n";
    std::size_t length = record.size() + 1;
    while (std::to_string(length).size() + record.size() != length) {
        ++length;
    }
    return std::to_string(length) + record;
}

std::string xz(std::string const& bytes) {
    std::string out(bytes.size() + 1024, '\0');
    std::size_t used = 0;
    // EXPECT rather than ASSERT, since GoogleTest's fatal form needs a function returning void.
    // The spare 1024 bytes leave room for the container around tiny inputs.
    EXPECT_EQ(lzma_easy_buffer_encode(6, LZMA_CHECK_CRC64, nullptr, reinterpret_cast<uint8_t const*>(bytes.data()),
                                      bytes.size(), reinterpret_cast<uint8_t*>(out.data()), &used, out.size()),
              LZMA_OK);
    out.resize(used);
    return out;
}

class SdkUnpack : public ::testing::Test {
protected:
    // Starts from an empty `out` each time, so files from an earlier call can't satisfy a later
    // check, and `out` keeps the result until the next call. The fresh descriptor gives the
    // unpacker the offset 0 it requires.
    std::string unpack(std::vector<TarEntry> const& entries, std::uint64_t limit = 1 << 20) {
        auto archive = m_temp.write("a.tar.xz", xz(tar(entries)));
        fs::remove_all(m_temp.path() / "out");
        fs::create_directories(m_temp.path() / "out");
        base::UniqueFd fd(::open(archive.c_str(), O_RDONLY | O_CLOEXEC));
        auto done = unpack_tar_xz("a.tar.xz", fd.get(), m_temp.path() / "out", limit);
        return done ? "ok" : done.error().text();
    }

    testing::TempRoot m_temp;
};

TEST_F(SdkUnpack, KeepsEveryEntryInsideTheFolder) {
    // `./d//b.txt` and `d/b.txt` name the same file once cleaned up, so the later body, "2", must
    // win.
    EXPECT_EQ(unpack({{"d/", "", '5'}, {"d/run", "x", '0', 0777}, {"ro", "y", '0', 0444}, {"./d//b.txt", "1"},
                      {"d/b.txt", "2"}}),
              "ok");
    auto out = m_temp.path() / "out";
    // Archive modes are reduced to two: 0777 comes out as 0755, and the read-only 0444 as a
    // writable 0644.
    EXPECT_EQ(fs::status(out / "d/run").permissions(), static_cast<fs::perms>(0755));
    EXPECT_EQ(fs::status(out / "ro").permissions(), static_cast<fs::perms>(0644));
    EXPECT_EQ(base::read_whole_file(out / "d/b.txt").value(), "2");

    std::string const damaged = "a.tar.xz: damaged archive: ";
    struct Case {
        std::vector<TarEntry> entries;
        std::string expected;
    } cases[] = {
        {{{"../x", "x"}}, damaged + "../x is not a plain path inside the folder"},
        {{{"/etc/x", "x"}}, damaged + "/etc/x is not a plain path inside the folder"},
        {{{"a:b", "x"}}, damaged + "a:b is not a plain path inside the folder"},
        {{{"d/Con.txt", "x"}}, damaged + "d/Con.txt is not a plain path inside the folder"},
        {{{"a.", "x"}}, damaged + "a. is not a plain path inside the folder"},
        {{{"link", "", '2'}}, damaged + "link is not a file or folder"},
        {{{"pax", pax("path", "late.txt"), 'x'}}, damaged + "a long name with no entry after it"},
        {{{"pax", pax("SCHILY.xattr.user.x", "1"), 'x'}, {"f", "x"}},
         damaged + "a tar PAX record \"SCHILY.xattr.user.x\""},
        {{{"pax", pax("mtime", "1") + pax("path", "long/name.txt"), 'x'}, {"short", "x"}}, "ok"},
        {{{"big", std::string(4096, 'z')}}, "ok"},
        // Messages show a name that is not UTF-8 with replacement characters.
        {{{"bad\xff/x", "x"}}, damaged + "bad\xef\xbf\xbd/x is not a plain path inside the folder"},
        {{{"gnu.txt", "g", '0', 0644, "", true}}, "ok"},
        {{{"name.txt", "p", '0', 0644, "pre"}}, "ok"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.entries.front().name);
        EXPECT_EQ(unpack(c.entries), c.expected);
    }
    // Relies on the last case of the loop, whose prefix `pre` joins the name as `pre/name.txt`;
    // another unpack before this line would wipe it.
    EXPECT_TRUE(fs::exists(m_temp.path() / "out/pre/name.txt"));
    EXPECT_EQ(unpack({{"gnu.txt", "g", '0', 0644, "", true}}), "ok");
    EXPECT_TRUE(fs::exists(m_temp.path() / "out/gnu.txt"));
    EXPECT_EQ(unpack({{"big", std::string(4096, 'z')}}), "ok");
    EXPECT_TRUE(fs::exists(m_temp.path() / "out/big"));
    // The limit counts decompressed bytes: 4096 equal letters compress to far less than 1000
    // bytes, yet the archive is refused.
    EXPECT_EQ(unpack({{"big", std::string(4096, 'z')}}, 1000), "a.tar.xz unpacks to more than 1000 bytes");
}

TEST_F(SdkUnpack, ChecksTheDownloadThenMovesIntoPlace) {
    std::string bytes = xz(tar({{"lib/a.rs", "fn a() {}"}}));
    auto archive = m_temp.write("runtime-x.tar.xz", bytes);
    SdkIndex index;
    auto listed = [&](std::uint64_t size, std::string sha, Codec codec = Codec::Xz) {
        index.assets["runtime-x.tar.xz"] = SdkAsset{std::move(sha), size, AssetKind::Runtime, codec, "x", AssetSide::Client};
    };
    auto digest = base::digest_hex(base::DigestKind::Sha256, bytes);
    auto destination = m_temp.path() / "slice";
    // Captures by reference, so each run sees whatever `listed` last stored. The refused runs must
    // leave no destination behind, or the later successful one would report that it already
    // exists.
    auto run = [&] {
        auto done = sdk_unpack(index, "runtime-x.tar.xz", archive, destination);
        return done ? "ok" : done.error().text();
    };
    listed(bytes.size() - 1, digest);
    EXPECT_EQ(run(), fmt::format("runtime-x.tar.xz is {} bytes; sdk.json lists {}. Download it again", bytes.size(),
                                 bytes.size() - 1));
    listed(bytes.size(), std::string(64, '0'));
    EXPECT_EQ(run(), "runtime-x.tar.xz does not match its checksum in sdk.json. Download it again");
    // Size and digest both match here, so the refusal comes from the listed codec alone, although
    // the bytes are a valid tar.xz.
    listed(bytes.size(), digest, Codec::None);
    EXPECT_EQ(run(), "runtime-x.tar.xz: damaged archive: not an archive");
    listed(bytes.size(), digest);
    EXPECT_EQ(run(), "ok");
    EXPECT_EQ(base::read_whole_file(destination / "lib/a.rs").value(), "fn a() {}");
    EXPECT_FALSE(fs::exists(m_temp.path() / "slice.partial"));
    EXPECT_EQ(run(), destination.string() + " already exists");
    EXPECT_EQ(sdk_unpack(index, "other.tar.xz", archive, m_temp.path() / "x").error().text(),
              "other.tar.xz is not listed in sdk.json");

    // The route needs a runtime and an api asset. `runtime-x.tar.xz` is still listed from above,
    // so only the api one is reported missing.
    index.inputs.routes["api"] = Route{{}, {}, {AssetKind::Runtime, AssetKind::Api}};
    EXPECT_EQ(route_assets(index, "api", "x", false).error().text(), "missing SDK assets: api-x.tar.xz");
    EXPECT_EQ(route_assets(index, "engine", "x", false).error().text(), "the SDK's input list has no route engine");

    ASSERT_TRUE(mark_installed(destination));
    // An existing marker with content must be emptied, not just accepted.
    m_temp.write("slice/.installed", "stale");
    ASSERT_TRUE(mark_installed(destination));
    EXPECT_EQ(fs::file_size(destination / ".installed"), 0u);
    fs::remove(destination / ".installed");
    fs::create_directory(destination / ".installed");
    EXPECT_EQ(mark_installed(destination).error(), (destination / ".installed").string() + " is not a regular file");
}

}  // namespace
}  // namespace varneth::mod_package::native
