// Lease coverage answers for paths of a data folder with and without marked programs.
#include "game/leases/lease_coverage.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "mod_package/holder/holder_marker.hpp"
#include "support/temp_root.hpp"

namespace varneth::leases {
namespace {

namespace fs = std::filesystem;

// The marker stands between other bytes, so the probe has to find it away from the start and the
// end.
std::string marked_program() { return "ELF" + std::string(mod_package::holder::k_holder_marker) + "rest"; }

// The marker split across the first piece the probe reads (a mebibyte).
std::string split_marked_program() {
    auto marker = std::string(mod_package::holder::k_holder_marker);
    // The filler is 1048576 - 10 = 1048566 bytes long, so the marker starts ten bytes before the
    // mebibyte boundary.
    return std::string((std::size_t{1} << 20) - 10, 'x') + marker + "tail";
}

// The steps share one data folder and build on each other, so their order matters: each block adds
// or rewrites programs and asks again about the same cache folder.
TEST(LeaseCoverage, Answers) {
    testing::TempRoot temp;
    auto home = temp.launcher_home();
    // The cache folder must exist, or its answers would be `Unknown` merely because the path is
    // missing.
    fs::create_directories(home / "cache/github");
    temp.write("launcher/native/target/x86_64-unknown-linux-gnu/release/out.bin", "o");

    EXPECT_EQ(lease_coverage(home / "native/target/x86_64-unknown-linux-gnu").value(), LeaseCoverage::NativeTarget);
    EXPECT_EQ(lease_coverage(home / "gone").value(), LeaseCoverage::Unknown);
    // The temporary root exists but lies above the launcher home, so this is the outside case and
    // not the missing one.
    EXPECT_EQ(lease_coverage(temp.path()).value(), LeaseCoverage::Unknown);
    // Nothing installed: no program vouches for the general caches.
    EXPECT_EQ(lease_coverage(home / "cache/github").value(), LeaseCoverage::Unknown);

    temp.write("launcher/versions/new/varneth-client", split_marked_program());
    temp.write("launcher/versions/old/varneth-client", "ELF without it");
    temp.write("launcher/versions/old/assets/a", "a");
    EXPECT_EQ(lease_coverage(home / "versions/new").value(), LeaseCoverage::Covered);
    EXPECT_EQ(lease_coverage(home / "versions/old/assets").value(), LeaseCoverage::LegacyProgram);
    // The new version carries the marker and the old one does not; one unmarked program is enough
    // to lose coverage of a shared folder.
    EXPECT_EQ(lease_coverage(home / "cache/github").value(), LeaseCoverage::Unknown);

    temp.write("launcher/versions/old/varneth-client", marked_program());
    EXPECT_EQ(lease_coverage(home / "cache/github").value(), LeaseCoverage::Covered);

    // Both installed programs are marked by now, so the link alone turns the answer from `Covered`
    // to `Unknown`.
    fs::create_directory_symlink(temp.path(), home / "versions/link");
    EXPECT_EQ(lease_coverage(home / "cache/github").value(), LeaseCoverage::Unknown);
}

TEST(LeaseCoverage, OnePassReadsEachProgramOnce) {
    testing::TempRoot temp;
    auto home = temp.launcher_home();
    fs::create_directories(home / "cache/github");
    temp.write("launcher/versions/new/varneth-client", marked_program());
    ProgramMarks marks;
    EXPECT_EQ(lease_coverage(home / "cache/github", &marks).value(), LeaseCoverage::Covered);
    EXPECT_EQ(lease_coverage(home / "versions/new", &marks).value(), LeaseCoverage::Covered);
    // The first call finds the program by scanning and the second goes straight to it; both end at
    // the same canonical path and share one entry.
    EXPECT_EQ(marks.known.size(), 1U);
    // The pass keeps what it read; a pass of its own reads the program again.
    temp.write("launcher/versions/new/varneth-client", "ELF without it");
    EXPECT_EQ(lease_coverage(home / "cache/github", &marks).value(), LeaseCoverage::Covered);
    EXPECT_EQ(lease_coverage(home / "cache/github").value(), LeaseCoverage::Unknown);
}

TEST(LeaseCoverage, RuntimeMarkerProbe) {
    testing::TempRoot temp;
    // The probe compares canonical program paths with this root, so a temporary folder reached
    // through a link would fail the positive case if left unresolved.
    auto root = fs::canonical(temp.path()) / "launcher";
    auto marked = temp.write("launcher/versions/new/varneth-client", split_marked_program());
    temp.write("launcher/versions/plain/varneth-client", "ELF without it");
    // This program is marked, so only its place outside the root can explain the expected `false`.
    auto outside = temp.write("elsewhere/varneth-client", marked_program());
    fs::create_directories(root / "versions/linked");
    // The link leads to a marked program inside the root, which leaves being a link as the only
    // reason for refusal.
    fs::create_symlink(marked, root / "versions/linked/varneth-client");
    struct Case {
        fs::path path;
        bool holds;
    };
    for (auto const& [path, holds] : std::vector<Case>{{marked, true},
                                                       {root / "versions/plain/varneth-client", false},
                                                       {root / "versions/linked/varneth-client", false},
                                                       {outside, false},
                                                       {root / "versions/new", false},
                                                       {root / "versions/gone/varneth-client", false}}) {
        SCOPED_TRACE(path.string());
        EXPECT_EQ(holds_runtime_marker(path, root).value(), holds);
    }
    // A version whose program is only a link to a marked one is not trusted for leases.
    EXPECT_EQ(lease_coverage(root / "versions/linked").value(), LeaseCoverage::LegacyProgram);
}

}  // namespace
}  // namespace varneth::leases
