// The pinned toolchain's install against the Rust distribution in miniature on a
// loopback server: what lands, what a second install costs, and what every failure
// leaves behind (nothing).
#include "content/native_toolchain/rust_toolchain.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <optional>
#include <gtest/gtest.h>

#include "base/digest.hpp"
#include "base/files.hpp"
#include "game/releases/release_archives.hpp"
#include "support/canned_server.hpp"
#include "support/fake_rust_dist.hpp"
#include "support/tar_maker.hpp"
#include "support/temp_root.hpp"
#include "support/zip_maker.hpp"

namespace varneth::native_toolchain {
namespace {

using testing::FakeRustDist;

// Pins what the fake server really serves: each archive's own digest and byte count. An unchanged
// pin therefore passes the checks in `ensure`, and a test breaks one by altering a single field.
// No C toolchain is set, so `c_toolchain_complete` answers true for this host.
ToolchainHost pin_of(FakeRustDist const& dist) {
    ToolchainHost host{testing::k_fake_rust_triple, {}};
    for (auto const& archive : dist.archives()) {
        host.archives.push_back({archive.component, archive.sha256, archive.bytes.size()});
    }
    return host;
}

// Names directly in `folder`, sorted because a directory iterator gives no fixed order. Names with
// a leading dot are included, so a leftover ".partial" staging folder or a dot-named archive shows
// up. The iterator throws when the folder is missing, so an empty answer also means the folder
// exists.
std::vector<std::string> entries_of(fs::path const& folder) {
    std::vector<std::string> names;
    for (auto const& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

struct DistFixture {
    testing::TempRoot root;
    testing::CannedServer server;
    FakeRustDist dist;

    DistFixture() { dist.serve(server); }

    // `ensure` appends "/" and the archive's file name to the third argument, so that base must
    // end in the folder the fake distribution is served under, without a slash.
    RustToolchains toolchains(ToolchainHost host) const {
        return RustToolchains(root.launcher_home(), std::move(host),
                              server.base_url() + testing::k_fake_rust_dist_folder,
                              releases::CodeHost{"http://127.0.0.1:9", server.base_url(), "http://127.0.0.1:9", {}});
    }
};

TEST(RustToolchain, InstallsOnceFromCheckedArchives) {
    DistFixture f;
    ToolchainHost pin = pin_of(f.dist);
    // A digest pinned in capitals is the same digest.
    for (char& c : pin.archives[0].sha256) {
        // The cast matters because `std::toupper` is defined only for values that fit an unsigned
        // char, and for EOF.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    auto toolchains = f.toolchains(pin);
    std::vector<double> fractions;
    // The empty cancel check is allowed: `ensure` tests the function before it calls it.
    auto installed = toolchains.ensure([&](double fraction) { fractions.push_back(fraction); }, {});
    ASSERT_TRUE(installed) << installed.error();

    fs::path dir = f.root.launcher_home() / "rust/1.99.1-x86_64-unknown-linux-gnu";
    EXPECT_EQ(installed->dir, dir);
    EXPECT_EQ(base::read_whole_file(dir / ".installed").value(), "1.99.1");
    // The components merge into one tree; the archives' own bookkeeping stays out.
    EXPECT_EQ(entries_of(dir), (std::vector<std::string>{".installed", "bin", "lib", "share"}));
    EXPECT_TRUE(fs::is_regular_file(toolchain_target_libdir(*installed) / "libstd.rlib"));
    EXPECT_EQ(::access(toolchain_rustc_path(*installed).c_str(), X_OK), 0);
    // The rename took the staging folder away and each archive was deleted once unpacked, so only
    // the final folder is left.
    EXPECT_EQ(entries_of(toolchains.rust_toolchains_dir()), (std::vector<std::string>{"1.99.1-x86_64-unknown-linux-gnu"}));
    EXPECT_EQ(rustc_version(*installed).value(), testing::k_fake_rustc_version);

    ASSERT_FALSE(fractions.empty());
    // Archive `i` of three reports within its own third, from i/3 to (i+1)/3. Nine tenths of the
    // first third is 0.3, the value looked for below. Equal neighbours still count as sorted.
    EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));
    // This last value is the one `ensure` sends itself, after the staging folder has been renamed.
    EXPECT_DOUBLE_EQ(fractions.back(), 1.0);
    // Each archive's last tenth is its unpacking: the first ends at 0.3.
    EXPECT_NE(std::find(fractions.begin(), fractions.end(), 0.3), fractions.end());

    // Forgets the requests of the first install, so that one made by the second would stand out.
    // `ensure` returns what `installed()` finds before it touches the network or the progress
    // sink.
    f.server.forget_seen();
    fractions.clear();
    auto again = toolchains.ensure([&](double fraction) { fractions.push_back(fraction); }, {});
    ASSERT_TRUE(again) << again.error();
    EXPECT_TRUE(f.server.seen().empty());
    EXPECT_TRUE(fractions.empty());
}

TEST(RustToolchain, ACompilerThatFailsToStartSaysWhy) {
    testing::TempRoot root;
    RustToolchain toolchain{root.path() / "rust", {"x86_64-unknown-linux-gnu", {}}};
    // A case without a script leaves no compiler file at all, so the start itself fails rather
    // than the program.
    struct Case {
        std::string name;
        std::optional<std::string> script;
        std::string expected;
    };
    std::vector<Case> cases{
        {"its standard error, trimmed", "#!/bin/sh\necho '  error: no sysroot  ' >&2\nexit 1\n",
         "Rust 1.99.1 doesn't start: error: no sysroot"},
        {"silent", "#!/bin/sh\nexit 3\n", "Rust 1.99.1 doesn't start: rustc "},
        {"missing", std::nullopt, "Rust 1.99.1 doesn't start: "},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the previous case's script; without this the "missing" case would find the silent
        // one still there.
        fs::remove_all(toolchain.dir);
        if (c.script) {
            fs::create_directories(toolchain_rustc_path(toolchain).parent_path());
            ASSERT_TRUE(base::write_file_atomic(toolchain_rustc_path(toolchain), *c.script));
            // The script is started as a program, so it needs its execute bit.
            fs::permissions(toolchain_rustc_path(toolchain), fs::perms::owner_all);
        }
        auto version = rustc_version(toolchain);
        ASSERT_FALSE(version);
        // Compares the beginning only: how an exit status or a failed start is worded comes from
        // the process code and isn't fixed here.
        EXPECT_TRUE(version.error().starts_with(c.expected)) << version.error();
    }
    // Nothing of the compiler's padding is kept.
    fs::create_directories(toolchain_rustc_path(toolchain).parent_path());
    ASSERT_TRUE(base::write_file_atomic(toolchain_rustc_path(toolchain), "#!/bin/sh\necho ' bad ' >&2\nexit 1\n"));
    fs::permissions(toolchain_rustc_path(toolchain), fs::perms::owner_all);
    // Whole text this time, so a space kept after "bad" would fail, which the prefix comparison
    // above can't notice.
    EXPECT_EQ(rustc_version(toolchain).error(), "Rust 1.99.1 doesn't start: bad");
}

// The version is asked as a build asks the compiler: in the toolchain's environment,
// from the outermost folder, without the user's compiler flags.
TEST(RustToolchain, TheVersionIsAskedInTheToolchainsEnvironment) {
    testing::TempRoot root;
    // A flag set by the user, which must not reach the compiler; the script below prints what it
    // received.
    root.env().set("RUSTFLAGS", "-C opt-level=0");
    RustToolchain toolchain{root.launcher_home() / "rust" / "1.99.1", {"x86_64-unknown-linux-gnu", {}}};
    fs::create_directories(toolchain_rustc_path(toolchain).parent_path());
    // The brackets make an empty RUSTFLAGS visible as "[]". The space in front and the space and
    // newline at the end are there to be trimmed by `rustc_version`.
    ASSERT_TRUE(base::write_file_atomic(toolchain_rustc_path(toolchain),
                                        "#!/bin/sh\nprintf ' rustc 1.99.1 [%s] %s %s \\n' \"$RUSTFLAGS\" \"$(pwd)\" "
                                        "\"$CARGO_HOME\"\n"));
    fs::permissions(toolchain_rustc_path(toolchain), fs::perms::owner_all);
    EXPECT_EQ(rustc_version(toolchain).value(),
              "rustc 1.99.1 [] / " + (root.launcher_home() / "cargo").string());
}

TEST(RustToolchain, AFailedArchiveLeavesNothingBehind) {
    DistFixture f;
    std::string url = f.server.base_url() + testing::k_fake_rust_dist_folder + "/";
    auto const& rustc = f.dist.archives()[0];
    // `pin` alters the host entry and `serve` the server's reply, so a case can make either side
    // of the comparison wrong.
    struct Case {
        std::string name;
        std::function<void(ToolchainHost&)> pin;
        std::function<void()> serve;
        std::string error;
    };
    // The byte too many is stopped by the pinned size during the download. The byte too few is
    // caught by the digest, before `ensure` compares lengths itself. The "missing" case renames
    // the third archive, so rustc and cargo are already unpacked when it fails and the staging
    // folder that must vanish has content.
    std::vector<Case> cases{
        {"digest differs", [](ToolchainHost& h) { h.archives[0].sha256 = std::string(64, 'a'); }, [] {},
         "Rust 1.99.1 (rustc): " + rustc.file_name +
             " doesn't match its signed checksum (corrupted or tampered with), so it was not installed. Try again."},
        {"one byte over", [](ToolchainHost&) {},
         [&] { f.server.reply(std::string(testing::k_fake_rust_dist_folder) + "/" + rustc.file_name, rustc.bytes + "x"); },
         "Rust 1.99.1 (rustc): Download interrupted: Rust toolchain archive exceeds its pinned size."},
        {"one byte short", [](ToolchainHost&) {},
         [&] {
             f.server.reply(std::string(testing::k_fake_rust_dist_folder) + "/" + rustc.file_name,
                            rustc.bytes.substr(0, rustc.bytes.size() - 1));
         },
         "Rust 1.99.1 (rustc): " + rustc.file_name +
             " doesn't match its signed checksum (corrupted or tampered with), so it was not installed. Try again."},
        {"missing", [](ToolchainHost& h) { h.archives[2].name = "rust-docs"; }, [] {},
         "Rust 1.99.1 (rust-docs): " + url + "rust-docs-1.99.1-x86_64-unknown-linux-gnu.tar.gz answered 404"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one server and some replace the rustc reply, so the intact distribution
        // is served again first. The case's own change has to come after it.
        f.dist.serve(f.server);
        c.serve();
        ToolchainHost host = pin_of(f.dist);
        c.pin(host);
        auto toolchains = f.toolchains(host);
        auto installed = toolchains.ensure({}, {});
        ASSERT_FALSE(installed);
        EXPECT_EQ(installed.error(), c.error);
        // The "rust" folder itself stays; what must be gone is the staging folder and the
        // downloaded archive in it.
        EXPECT_TRUE(entries_of(toolchains.rust_toolchains_dir()).empty());
    }
}

TEST(RustToolchain, CancelDuringCargoEndsWithTheCancelTextAlone) {
    DistFixture f;
    // Atomic, so the server's hook may set it from another thread while `ensure` reads it.
    std::atomic<bool> stop{false};
    // The hook is on the second archive, so rustc has already been unpacked when the cancel comes.
    f.server.before(std::string(testing::k_fake_rust_dist_folder) + "/" + f.dist.archives()[1].file_name,
                    [&] { stop = true; });
    auto toolchains = f.toolchains(pin_of(f.dist));
    auto installed = toolchains.ensure({}, [&]() -> Result<void> {
        if (stop) {
            return fail("Build cancelled");
        }
        return {};
    });
    ASSERT_FALSE(installed);
    // After a failed step `ensure` asks the cancel check once more and, if it fails, returns its
    // text without the "Rust 1.99.1 (cargo): " prefix. That works because `stop` stays set.
    EXPECT_EQ(installed.error(), "Build cancelled");
    EXPECT_TRUE(entries_of(toolchains.rust_toolchains_dir()).empty());
}

TEST(RustToolchain, OnlyARegularMarkerCountsAndLeftoversAreRebuilt) {
    DistFixture f;
    auto toolchains = f.toolchains(pin_of(f.dist));
    fs::path dir = *toolchains.rust_toolchain_dir();
    // A folder under the marker's name: `lstat` finds it, but it is no regular file, so the
    // toolchain doesn't count as installed.
    fs::create_directories(dir / ".installed");
    // Leftover content under the final name. `ensure` removes that folder before its rename, since
    // a rename onto a folder that isn't empty fails.
    fs::create_directories(dir / "bin");
    EXPECT_FALSE(toolchains.installed());
    f.root.write("launcher/rust/.1.99.1-x86_64-unknown-linux-gnu.partial/stale", "left by a killed install");

    auto installed = toolchains.ensure({}, {});
    ASSERT_TRUE(installed) << installed.error();
    EXPECT_TRUE(fs::is_regular_file(dir / ".installed"));
    EXPECT_EQ(entries_of(toolchains.rust_toolchains_dir()), (std::vector<std::string>{"1.99.1-x86_64-unknown-linux-gnu"}));

    auto no_host = RustToolchains(f.root.launcher_home(), std::nullopt, "http://127.0.0.1:9", {});
    // The two words come from the platform macros of the build, so this text is that of an x86_64
    // Linux build. The check for a host precedes any request, so the server address is not used.
    EXPECT_EQ(no_host.ensure({}, {}).error(), "Native mods need Rust, and the launcher has none for linux x86_64.");
}

TEST(RustToolchain, ArchivesCannotReachOutOfTheStagingFolder) {
    testing::TempRoot root;
    fs::path staging = root.path() / "staging";
    fs::create_directories(staging);
    using testing::TarEntry;
    struct Case {
        std::string name;
        std::vector<TarEntry> entries;
    };
    // `toolchain_entry_place` refuses none of these; it only drops the first two parts. The first
    // becomes "../../../escaped", the rooted one a harmless looking "bin/escaped", and the link
    // lands at "lib/out" with just its target leading away. The refusal has to come from
    // `unpack_release_archive`, which sees the entries themselves.
    std::vector<Case> cases{
        {"climbs out", {{"top/rustc/../../../escaped", "x"}}},
        {"rooted", {{"/top/rustc/bin/escaped", "x"}}},
        {"links out", {{"top/rustc/lib/out", "", TarEntry::Type::Symlink, 0777, "../../../../escaped"}}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path archive = root.write("archive.tar.gz", testing::make_tar(c.entries));
        EXPECT_FALSE(install_rust_toolchain_archive(archive, staging, {}));
        // The overload that doesn't throw takes its error code by non-const reference, so it needs
        // an object with an address; this one lives until the end of the expression.
        EXPECT_FALSE(fs::exists(root.path() / "escaped", *std::make_unique<std::error_code>()));
    }
}

TEST(RustToolchain, RemovalTakesTheThreeFoldersAndNothingElse) {
    testing::TempRoot root;
    fs::path home = root.launcher_home();
    fs::create_directories(home);
    // None of the three folders exists yet: each is skipped, and removing nothing is a success.
    EXPECT_TRUE(remove_rust_toolchain(home));
    testing::install_fake_toolchain(home);
    root.write("launcher/cargo/registry/x", "x");
    root.write("launcher/tmp/y", "y");
    root.write("launcher/settings.json", "{}");
    ASSERT_TRUE(remove_rust_toolchain(home));
    EXPECT_EQ(entries_of(home), (std::vector<std::string>{"settings.json"}));
}

// Paths of everything below `folder`, relative to it and sorted. Folders end in "/", so a folder
// can't pass for a file of the same name.
std::vector<std::string> files_below(fs::path const& folder) {
    std::vector<std::string> names;
    for (auto const& entry : fs::recursive_directory_iterator(folder)) {
        names.push_back(entry.path().lexically_relative(folder).string() + (entry.is_directory() ? "/" : ""));
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(CToolchain, EachArchiveKeepsOnlyItsToolchainsEntries) {
    testing::TempRoot root;
    auto zip = root.path() / "c.zip";
    struct Case {
        std::string what;
        std::vector<std::pair<std::string, std::string>> entries;
        bool gcc;
        std::vector<std::string> kept;
    };
    // "mingw64/" alone has a single part and is skipped, yet the folder appears in `kept` because
    // writing bin/gcc.exe creates its parents. The names with "..", a leading slash or "." get
    // nothing from `zip_entry_place` and are passed over without failing the unpacking.
    // "include/x.h" doesn't begin with "llvm-mingw", so no part is dropped and it lands at
    // "llvm-mingw/include/x.h".
    std::vector<Case> const cases{
        {"gcc: bin and a file directly in mingw64, not share, not outside, not the folder itself",
         {{"mingw64/", ""},
          {"mingw64/bin/gcc.exe", "gcc"},
          {"mingw64/share/doc/readme", "doc"},
          {"mingw64/version.txt", "16"},
          {"other/x", "x"},
          {"mingw64/../escape", "no"},
          {"/mingw64/rooted", "no"}},
         true,
         {"mingw64/", "mingw64/bin/", "mingw64/bin/gcc.exe", "mingw64/version.txt"}},
        {"llvm-mingw: the archive's top folder goes, a foreign first part stays",
         {{"llvm-mingw-20261104-ucrt-aarch64/", ""},
          {"llvm-mingw-20261104-ucrt-aarch64/bin/llvm-ar", "ar"},
          {"include/x.h", "h"},
          {"a/./b", "no"}},
         false,
         {"llvm-mingw/", "llvm-mingw/bin/", "llvm-mingw/bin/llvm-ar", "llvm-mingw/include/", "llvm-mingw/include/x.h"}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        auto out = root.path() / "out";
        fs::remove_all(out);
        fs::create_directories(out);
        testing::make_zip(zip, c.entries);
        auto unpacked = c.gcc ? unpack_winlibs_archive(zip, out, {}) : install_llvm_mingw(zip, out, {});
        ASSERT_TRUE(unpacked) << unpacked.error();
        EXPECT_EQ(files_below(out), c.kept);
    }
    // The cancel check stops it before the first entry, with its own text.
    auto stopped = unpack_winlibs_archive(zip, root.path() / "out", [] { return Result<void>(fail("Build cancelled")); });
    // The cancel text comes back as it is, whereas a failure to read or write an entry is prefixed
    // with the entry's path.
    EXPECT_EQ(stopped.error(), "Build cancelled");
}

TEST(CToolchain, AHostWithOneInstallsItBesideRustAndNeedsItWhole) {
    DistFixture f;
    ToolchainHost pin = pin_of(f.dist);
    pin.triple = "aarch64-pc-windows-gnullvm";
    // Archive file names contain the triple, so the same bytes are served again under the new
    // names. Digests and sizes in the pin still hold because the content is unchanged.
    for (auto const& archive : f.dist.archives()) {
        f.server.reply(std::string(testing::k_fake_rust_dist_folder) + "/" + archive.component +
                           "-1.99.1-aarch64-pc-windows-gnullvm.tar.gz",
                       archive.bytes);
    }
    std::vector<std::pair<std::string, std::string>> entries{{"llvm-mingw-20261104-ucrt-aarch64/", ""}};
    // The same seven programs `c_toolchain_programs` lists for LLVM-MinGW. They have no ".exe"
    // here because the suffix follows the platform of the build, not the host entry's triple.
    for (auto program : {"aarch64-w64-mingw32-clang", "aarch64-w64-mingw32-clang++", "llvm-ar", "llvm-ranlib",
                         "llvm-dlltool", "aarch64-w64-mingw32-ar", "aarch64-w64-mingw32-windres"}) {
        entries.emplace_back(std::string("llvm-mingw-20261104-ucrt-aarch64/bin/") + program, program);
    }
    auto zip_path = f.root.path() / "llvm.zip";
    testing::make_zip(zip_path, entries);
    auto bytes = base::read_whole_file(zip_path).value();
    // `folder` must be "llvm-mingw": `install_llvm_mingw` always unpacks below that name, while
    // `c_toolchain_bin_dir` looks for the programs below `folder`.
    pin.c_toolchain = CToolchain{.label = "LLVM-MinGW 23.1.5 (20261104, UCRT)",
                                 .url = f.server.base_url() + "/llvm-mingw-20261104-ucrt-aarch64.zip",
                                 .sha256 = base::digest_hex(base::DigestKind::Sha256, bytes),
                                 .folder = "llvm-mingw",
                                 .size = bytes.size(),
                                 .kind = CToolchainKind::LlvmMingw};
    f.server.reply("/llvm-mingw-20261104-ucrt-aarch64.zip", bytes);
    auto toolchains = f.toolchains(pin);
    auto installed = toolchains.ensure({}, {});
    ASSERT_TRUE(installed) << installed.error();
    EXPECT_TRUE(c_toolchain_complete(*installed));
    EXPECT_TRUE(fs::is_regular_file(c_toolchain_bin_dir(*installed) / "llvm-dlltool"));
    EXPECT_EQ(entries_of(toolchains.rust_toolchains_dir()), (std::vector<std::string>{"1.99.1-aarch64-pc-windows-gnullvm"}));

    // A toolchain whose C toolchain lost a program is no installed toolchain.
    fs::remove(c_toolchain_bin_dir(*installed) / "llvm-ranlib");
    // The marker is still in place, so it is the check for the programs that turns the toolchain
    // down.
    EXPECT_FALSE(toolchains.installed());

    // An archive that lacks a program fails the install and leaves nothing behind.
    entries.pop_back();
    testing::make_zip(zip_path, entries);
    bytes = base::read_whole_file(zip_path).value();
    // Digest and size must follow the new archive; otherwise the install would fail at the
    // download and never reach the check for missing programs.
    pin.c_toolchain->sha256 = base::digest_hex(base::DigestKind::Sha256, bytes);
    pin.c_toolchain->size = bytes.size();
    f.server.reply("/llvm-mingw-20261104-ucrt-aarch64.zip", bytes);
    // A failed install removes its staging folder but not an older folder under the final name, so
    // the damaged toolchain has to go for the emptiness check below to hold.
    fs::remove_all(toolchains.rust_toolchains_dir());
    auto lacking = f.toolchains(pin).ensure({}, {});
    ASSERT_FALSE(lacking);
    EXPECT_EQ(lacking.error(), "LLVM-MinGW 23.1.5 (20261104, UCRT): the archive lacks programs the toolchain needs");
    EXPECT_TRUE(entries_of(toolchains.rust_toolchains_dir()).empty());
}

}  // namespace
}  // namespace varneth::native_toolchain

namespace varneth::native_toolchain {
namespace {

TEST(RustToolchain, OnMacOsLlvmIsLinkedBesideTheTargetLibraries) {
    testing::TempRoot root;
    auto dir = root.path() / "rust";
    root.write(dir / "lib/libLLVM.dylib", "llvm");
    RustToolchain linux_host{dir, {"x86_64-unknown-linux-gnu", {}, std::nullopt}};
    ASSERT_TRUE(toolchain_llvm_link(linux_host));
    // On another host the function succeeds before it creates any folder, even though
    // lib/libLLVM.dylib exists.
    EXPECT_FALSE(fs::exists(toolchain_target_libdir(linux_host)));

    RustToolchain mac{dir, {"aarch64-apple-darwin", {}, std::nullopt}};
    ASSERT_TRUE(toolchain_llvm_link(mac));
    auto link = toolchain_target_libdir(mac) / "libLLVM.dylib";
    // From lib/rustlib/{triple}/lib, three steps up lead back to lib. Being relative, the link
    // still holds after `ensure` renames the staging folder it was made in.
    EXPECT_EQ(fs::read_symlink(link), "../../../libLLVM.dylib");
    EXPECT_EQ(base::read_whole_file(link).value(), "llvm");
    // A link that leads nowhere is made again.
    fs::remove(link);
    // `is_regular_file` follows links, so a dangling one counts as absent. The function then
    // removes it first, because creating a link over an existing name fails.
    fs::create_symlink("nowhere", link);
    ASSERT_TRUE(toolchain_llvm_link(mac));
    EXPECT_EQ(fs::read_symlink(link), "../../../libLLVM.dylib");
}

}  // namespace
}  // namespace varneth::native_toolchain
