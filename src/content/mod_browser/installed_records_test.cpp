/*
 * Pins how the list of installed content is read, written and matched against a game folder. The
 * first tests feed JSON text straight to the readers; the later ones build a home under a
 * temporary root, go through a write and compare both what the readers return and the bytes or
 * JSON left on disk. The two views differ on purpose, since the writer carries over entries that
 * the readers hide. Standard error is captured where a told line is part of the behaviour. The
 * last two tests cover the selected list and the path rules that decide which files may be
 * touched.
 */
#include "content/mod_browser/installed_records.hpp"

#include "support/cut_writes.hpp"
#include "support/temp_root.hpp"

#include <gtest/gtest.h>

#include <fmt/core.h>
#include <nlohmann/json.hpp>
#include "base/files.hpp"

namespace varneth::mod_browser {
namespace {

using Json = nlohmann::ordered_json;

// The ten fields an entry can't do without, left without braces so that a case can append more
// keys. An appended key that is already here takes its place, because the later value counts:
// adding "source": "curse-forge" overrides "modrinth".
std::string const k_required = R"("source": "modrinth", "project": "p", "slug": "s", "title": "T", "kind": "mod",
    "version": "v", "number": "1", "file": "mods/a.jar", "checksum": "c", "page": "https://x")";

TEST(InstalledRecords, EntryReader) {
    // With only the ten required fields given, the other four take their defaults: false, absent
    // and two empty lists.
    auto entry = read_installed_entry(Json::parse("{" + k_required + "}")).value();
    EXPECT_FALSE(entry.dependency);
    EXPECT_FALSE(entry.verdict);
    EXPECT_TRUE(entry.skipped.empty() && entry.namespaces.empty());
    // Null stands for "absent" only in `verdict`; the other optional fields must be left out
    // instead. A kind may be a word or an object with exactly one key whose value is null. In the
    // array form the values go by position: ten are needed, up to four optional ones may follow,
    // so nine values fail and so do fifteen.
    struct Case {
        std::string json;
        bool readable;
    } cases[] = {
        {"{" + k_required + R"(, "verdict": null})", true},
        {"{" + k_required + R"(, "skipped": null})", false},
        {"{" + k_required + R"(, "dependency": null})", false},
        {"{" + k_required + R"(, "source": "curse-forge"})", true},
        {"{" + k_required + R"(, "source": "CurseForge"})", false},
        {"{" + k_required + R"(, "kind": {"shader": null}})", true},
        {"{" + k_required + R"(, "kind": {"shader": true}})", false},
        {"{" + k_required + R"(, "kind": {"shader": null, "mod": null}})", false},
        {"{" + k_required + R"(, "kind": {}})", false},
        {R"(["varneth", "p", "s", "T", "data-pack", "v", "1", "mods/a", "c", "page"])", true},
        {R"(["varneth", "p", "s", "T", "data-pack", "v", "1", "mods/a", "c"])", false},
        {R"(["varneth", "p", "s", "T", "data-pack", "v", "1", "mods/a", "c", "page", true, null, [], [], 1])", false},
        {R"("mod")", false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.json);
        auto read = read_installed_entry(Json::parse(c.json));
        EXPECT_EQ(bool(read), c.readable) << (read ? "" : read.error());
    }
    // A near miss of a source names every word there is.
    for (auto const* word : {"curseforge", "CurseForge", "curse_forge"}) {
        SCOPED_TRACE(word);
        // The refused word is quoted back unchanged, and the words listed are the exact spellings
        // the reader accepts, so a changed or added source changes this text too.
        EXPECT_EQ(read_installed_entry(Json::parse("{" + k_required + R"(, "source": ")" + word + "\"}")).error(),
                  fmt::format("unknown variant `{}`, expected one of `modrinth`, `curse-forge`, `varneth`", word));
    }
}

TEST(InstalledRecords, ABadEntryAndAnOutsidePathDropAlone) {
    // Every entry built here has the same source, project and slug, so the test also shows that
    // reading doesn't merge or drop entries that share a project.
    auto entry = [](std::string const& file, std::string const& title) {
        return R"({"source": "varneth", "project": "p", "slug": "s", "title": ")" + title +
               R"(", "kind": "mod", "version": "v", "number": "1", "file": ")" + file +
               R"(", "checksum": "c", "page": "x"})";
    };
    // Four items go in: A reads, B lies outside the content folders, the third lacks nearly every
    // field, F reads. Two come out, A then F, which shows that a refused item neither stops the
    // reading nor disturbs the order.
    std::string text = R"({"entries": [)" + entry("mods/a.jar", "A") + "," + entry("saves/w", "B") + "," +
                       R"({"source": "varneth"},)" + entry("varneth-native-mods/n.vmod", "F") + "]}";
    ::testing::internal::CaptureStderr();
    auto list = parse_installed(text).value();
    auto said = ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].title, "A");
    EXPECT_EQ(list[1].title, "F");
    // Only the entry outside the content folders is told; the one that didn't read is not.
    EXPECT_EQ(said, "mod-browser.json: left out B, whose file saves/w isn't in a pack or mod folder\n");
    // Read again, the list says it no more.
    ::testing::internal::CaptureStderr();
    // The result is the same as before and only the message is gone, so what was already told is
    // remembered outside the returned list.
    EXPECT_EQ(parse_installed(text).value().size(), 2u);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

    // A key twice within an entry: the later value counts. Twice in the list's own
    // object: the list does not read.
    auto doubled = entry("mods/a.jar", "A");
    // Position 1 is just after the opening brace, so "Old" comes before the title "A" already in
    // the text, and "A" wins as the later one.
    doubled.insert(1, R"("title": "Old", )");
    EXPECT_EQ(parse_installed(R"({"entries": [)" + doubled + "]}").value().at(0).title, "A");
    EXPECT_EQ(parse_installed(R"({"entries": [], "entries": [)" + entry("mods/a.jar", "A") + "]}").error(),
              "duplicate field `entries`");
}

// An entry outside the content folders stays in the file through every write, as it
// stood, while no reader sees it; a writer that lists its project replaces it.
TEST(InstalledRecords, AnEntryOutsideTheContentFoldersSurvivesWrites) {
    testing::TempRoot root;
    auto home = root.path();
    Entry inside{.project = "a", .slug = "a", .title = "A", .file = "mods/a.jar", .checksum = "SHA-1:ab"};
    Entry outside{.project = "b", .slug = "b", .title = "B", .file = "saves/w", .checksum = "SHA-1:cd"};
    Entry other{.project = "c", .slug = "c", .title = "C", .file = "mods/c.jar", .checksum = "SHA-1:ef"};
    nlohmann::ordered_json document;
    // The file is made directly, not through `write_installed`, so that the outside entry stands
    // there before any write of the list. It is put first to make its place visible in the later
    // comparisons.
    document["entries"] = {installed_entry_json(outside), installed_entry_json(inside)};
    ASSERT_TRUE(base::write_file_atomic(home / "mod-browser.json", document.dump(2)));
    ::testing::internal::CaptureStderr();
    // The captured text is dropped unchecked, because the line about B may already have been told
    // in this process.
    auto listed = read_installed(home);
    ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(listed, std::vector<Entry>{inside});

    // A removal and an install, each a whole read-modify-write.
    ASSERT_TRUE(write_installed(home, {}));
    // Each write gets the full list a reader would have seen, so an entry missing from it counts
    // as removed: "a" goes with the empty list. "b" was never shown to a reader, so its absence is
    // no removal and it is put back.
    ASSERT_TRUE(write_installed(home, {other}));
    auto stored = nlohmann::ordered_json::parse(base::read_whole_file(home / "mod-browser.json").value());
    // Order counts here: the carried-over entry comes first, then the entries of the list.
    EXPECT_EQ(stored["entries"], (nlohmann::ordered_json{installed_entry_json(outside), installed_entry_json(other)}));
    EXPECT_EQ(read_installed(home), std::vector<Entry>{other});

    // Only the file changes; source, project and slug stay those of the outside entry. Putting the
    // old one back as well would leave project "b" in the file twice, so the written entry has to
    // replace it.
    Entry moved = outside;
    moved.file = "mods/b.jar";
    ASSERT_TRUE(write_installed(home, {other, moved}));
    stored = nlohmann::ordered_json::parse(base::read_whole_file(home / "mod-browser.json").value());
    EXPECT_EQ(stored["entries"], (nlohmann::ordered_json{installed_entry_json(other), installed_entry_json(moved)}));
}

// An entry that doesn't read (here its page is missing) stays in the file as it stood
// through every write, while no reader sees it; a writer that lists the project it
// names replaces it.
TEST(InstalledRecords, AnEntryThatDoesNotReadSurvivesWrites) {
    testing::TempRoot root;
    auto home = root.path();
    Entry inside{.project = "a", .slug = "a", .title = "A", .file = "mods/a.jar", .checksum = "SHA-1:ab"};
    Entry named{.project = "d", .slug = "d", .title = "D", .file = "mods/d.jar", .checksum = "SHA-1:cd"};
    // Without its page the entry is refused, yet it still names its source and project, which is
    // what lets a later write of "d" find and replace it.
    auto broken = installed_entry_json(named);
    broken.erase("page");
    nlohmann::ordered_json document;
    document["entries"] = {installed_entry_json(inside), broken};
    ASSERT_TRUE(base::write_file_atomic(home / "mod-browser.json", document.dump(2)));
    ASSERT_EQ(read_installed(home), std::vector<Entry>{inside});

    ASSERT_TRUE(write_installed(home, {}));
    auto stored = nlohmann::ordered_json::parse(base::read_whole_file(home / "mod-browser.json").value());
    // `array` is spelled out because a braced list with a single JSON value can be taken as a copy
    // of that value instead of an array holding it.
    EXPECT_EQ(stored["entries"], nlohmann::ordered_json::array({broken}));
    EXPECT_TRUE(read_installed(home).empty());

    ASSERT_TRUE(write_installed(home, {named}));
    stored = nlohmann::ordered_json::parse(base::read_whole_file(home / "mod-browser.json").value());
    EXPECT_EQ(stored["entries"], nlohmann::ordered_json::array({installed_entry_json(named)}));
}

TEST(InstalledRecords, WrittenWholeAndReadBack) {
    testing::TempRoot root;
    // The folder doesn't exist yet: reading it gives an empty list, and the first write has to
    // create it.
    auto home = root.path() / "new-home";
    EXPECT_TRUE(read_installed(home).empty());
    Entry plain{.project = "p", .slug = "s", .title = "T", .file = "mods/a.jar", .checksum = "SHA-1:ab"};
    Entry full = plain;
    full.project = "q";
    full.verdict = "signed";
    full.skipped = {"x"};
    ASSERT_TRUE(write_installed(home, {plain, full}));
    EXPECT_EQ(read_installed(home), (std::vector<Entry>{plain, full}));
    // An entry has fourteen fields. `plain` leaves out `verdict`, `skipped` and `namespaces`,
    // which makes 11; `full` sets the first two of these and still has no namespaces, which makes
    // 13.
    EXPECT_EQ(installed_entry_json(plain).size(), 11u);
    EXPECT_EQ(installed_entry_json(full).size(), 13u);
    auto text = base::read_whole_file(home / "mod-browser.json").value();
    // The layout is fixed too: two spaces of indent and no newline at the end.
    EXPECT_TRUE(text.starts_with("{\n  \"entries\": [\n"));
    EXPECT_FALSE(text.ends_with("\n"));
    for (auto const& item : std::filesystem::directory_iterator(home)) {
        EXPECT_FALSE(item.path().filename().string().ends_with(".part"));
    }
    // A home that can't be made is named with the system's reason.
    root.write("a-file", "");
    // A regular file stands where a parent folder is needed, so creating the home fails. The error
    // names the home, not the list inside it.
    EXPECT_EQ(write_installed(root.path() / "a-file/home", {plain}).error(),
              (root.path() / "a-file/home").string() + ": Not a directory");
}

// A list that stands but holds nothing to read (damaged, empty, a link to a file that is
// gone) is kept beside itself before the first install writes a new one.
TEST(InstalledRecords, ADamagedListIsSetAsideNotWrittenOver) {
    // `bytes` is the file's content, or the link's target when `link` is set. `why` is only the
    // start of the reason expected in the warning; left empty, it leaves the wording of the JSON
    // parser's error open.
    struct Case {
        char const* what;
        std::string bytes;
        bool link;
        std::string why;
    };
    testing::TempRoot root;
    std::vector<Case> const cases{
        {"damaged", R"({"entries": [{"source": "modrinth")", false, ""},
        {"empty", "", false, "empty"},
        {"a link to nothing", (root.path() / "gone.json").string(), true, "a link to a missing file"},
        // A list is a few KiB: one past the records' cap is not read into memory.
        {"past 16 MiB", R"({"entries": [])" + std::string(16u << 20, ' ') + "]}", false, "larger than 16777216 bytes"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        auto const& each = cases[i];
        SCOPED_TRACE(each.what);
        // Each case has its own home, so the count of files set aside below isn't mixed with that
        // of another case.
        auto home = root.path() / fmt::format("home{}", i);
        std::filesystem::create_directories(home);
        auto file = home / "mod-browser.json";
        if (each.link) {
            std::filesystem::create_symlink(each.bytes, file);
        } else {
            root.write(file, each.bytes);
        }
        ::testing::internal::CaptureStderr();
        EXPECT_TRUE(read_installed(home).empty());  // what the next install starts from
        Entry installed{.project = "p", .slug = "s", .title = "T", .file = "mods/a.jar", .checksum = "SHA-1:ab"};
        ASSERT_TRUE(write_installed(home, {installed}));
        auto told = ::testing::internal::GetCapturedStderr();
        // The capture spans both the read and the write, so the warning is searched for within the
        // text rather than compared whole.
        EXPECT_NE(told.find("warning: mod-browser.json could not be read (" + each.why), std::string::npos) << told;
        std::vector<std::filesystem::path> kept;
        for (auto const& entry : std::filesystem::directory_iterator(home)) {
            if (entry.path().filename().string().starts_with("mod-browser.json.damaged-")) kept.push_back(entry.path());
        }
        ASSERT_EQ(kept.size(), 1u);
        if (each.link) {
            // The link itself must have been moved, not followed: the kept name is still a link
            // with the same missing target.
            EXPECT_EQ(std::filesystem::read_symlink(kept[0]), each.bytes);
        } else {
            EXPECT_EQ(base::read_whole_file(kept[0]).value(), each.bytes);
        }
        EXPECT_EQ(read_installed(home), std::vector<Entry>{installed});
    }
}

TEST(InstalledRecords, SelectedListKeys) {
    struct Case {
        // The ".vmod" ending is optional under "varneth-mods" and cut from the key, but required
        // under "varneth-native-mods".
        std::string file;
        std::optional<std::string> key;
    } cases[] = {{"varneth-mods/alpha.vmod", "alpha"},       {"varneth-mods/alpha", "alpha"},
                 {"varneth-native-mods/beta.vmod", "beta"}, {"varneth-native-mods/beta", std::nullopt},
                 {"mods/gamma.jar", std::nullopt}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(mod_key_from_install_path(Entry{.file = c.file}), c.key);
    }
    // The first pair fixes the element type for the bare braces after it. The check is on the text
    // alone: a name that is nothing but ".vmod" passes, while a missing slash or a capital letter
    // fails.
    for (auto [path, native] : {std::pair{"varneth-native-mods/a.vmod", true}, {"varneth-native-mods/a.vnmod", false},
                                {"varneth-mods/a.vmod", false}, {"Varneth-native-mods/a.vmod", false},
                                {"varneth-native-mods/.vmod", true}, {"varneth-native-mods.vmod", false}}) {
        EXPECT_EQ(is_native_mod_package_path(path), native) << path;
    }
    testing::TempRoot root;
    root.write("home/varneth-mods.txt", "mod.a:true\nmod.b : true\nother:1\n");
    // "b" is already listed, with spaces around its colon, and must still be recognised. Its old
    // line goes and a new one is appended, so it moves behind "other:1" and isn't listed twice;
    // lines of other keys keep their order.
    ASSERT_TRUE(update_mods_list(root.path() / "home", {"b", "c"}, ModsListChange::Add));
    EXPECT_EQ(base::read_whole_file(root.path() / "home/varneth-mods.txt").value(),
              "mod.a:true\nother:1\nmod.b:true\nmod.c:true\n");
    // A temporary of a write that was cut off goes with the next write.
    auto left = root.write(fmt::format("home/varneth-mods.txt.{}.0.tmp", testing::gone_process()), "mod.");
    // The age is set after the file is written, since writing would renew its time.
    testing::make_older(left, std::chrono::minutes(10));
    ASSERT_TRUE(update_mods_list(root.path() / "home", {"a"}, ModsListChange::Remove));
    EXPECT_EQ(base::read_whole_file(root.path() / "home/varneth-mods.txt").value(), "other:1\nmod.b:true\nmod.c:true\n");
    EXPECT_FALSE(std::filesystem::exists(left));
}

TEST(ContentRules, PathsEntriesAndSwitchedOffMods) {
    // Paths are judged as text, without looking at the disk. "mods/x/../a.jar" would end up inside
    // "mods" and is refused all the same, and a slash at the end counts as an empty last part.
    for (auto [path, content] : std::vector<std::pair<char const*, bool>>{
             {"mods/a.jar", true}, {"resourcepacks/x/y.zip", true}, {"mods//a.jar", false}, {"mods/./a.jar", false},
             {"mods/a.jar/", false}, {"mods/x/../a.jar", false},
             {"mods", false}, {"mods/", false}, {"./mods/a.jar", false}, {"/mods/a.jar", false},
             {"mods/../a.jar", false}, {"saves/w", false}, {"mods/a\\b.jar", false}}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(is_content_folder(path), content);
    }
    Entry sodium;
    sodium.project = "AANobbMI";
    sodium.slug = "sodium";
    sodium.file = "mods/sodium.jar";
    Entry pack;
    pack.project = "p2";
    pack.slug = "pack";
    pack.kind = EntryKind::ResourcePack;
    pack.file = "resourcepacks/p.zip";
    std::vector<Entry> entries{sodium, pack};
    EXPECT_EQ(find_installed_entry(entries, "sodium"), sodium);
    EXPECT_EQ(find_installed_entry(entries, "p2"), pack);
    EXPECT_FALSE(find_installed_entry(entries, "Sodium"));
    // Unlike the lookup by text above, this one needs the source to match and ignores the slug, so
    // "pack" finds nothing.
    EXPECT_EQ(find_installed(entries, SourceId::Modrinth, "p2"), pack);
    EXPECT_FALSE(find_installed(entries, SourceId::Varneth, "p2"));
    EXPECT_FALSE(find_installed(entries, SourceId::Modrinth, "pack"));

    testing::TempRoot root;
    EXPECT_EQ(disabled_path(root.path(), sodium), root.path() / "mods/sodium.jar.disabled");
    // Neither the file nor its disabled twin exists yet, and the mod still counts as on: only the
    // twin switches it off.
    EXPECT_TRUE(content_enabled(root.path(), sodium));
    // This write also creates the "mods" folder, which the link made further down needs.
    root.write("mods/sodium.jar.disabled", "");
    EXPECT_FALSE(content_enabled(root.path(), sodium));
    root.write("resourcepacks/p.zip.disabled", "");
    // The twin exists here too, but the entry is a resource pack, and only mods can be off.
    EXPECT_TRUE(content_enabled(root.path(), pack));
    Entry outside = sodium;
    outside.file = "../a.jar";
    // A path that leaves the game folder gets no disabled path, so nothing can mark the entry as
    // off and it counts as on.
    EXPECT_FALSE(disabled_path(root.path(), outside));
    EXPECT_TRUE(content_enabled(root.path(), outside));

    // Only a content path that is not there is missing; a dangling link is there.
    std::filesystem::create_symlink(root.path() / "nowhere", root.path() / "mods/link.jar");
    root.write("mods/present.jar", "");
    // A regular file used as a folder: looking up "mods/blocker/inside.jar" fails with an error
    // other than "not found", so the path can't be examined and isn't reported as missing.
    root.write("mods/blocker", "");
    for (auto [file, missing] : std::vector<std::pair<char const*, bool>>{{"mods/gone.jar", true},
                                                                        {"mods/present.jar", false},
                                                                        {"mods/link.jar", false},
                                                                        {"mods/blocker/inside.jar", false},
                                                                        {"../gone.jar", false}}) {
        SCOPED_TRACE(file);
        EXPECT_EQ(installed_file_missing(root.path(), Entry{.file = file}), missing);
    }
}

}  // namespace
}  // namespace varneth::mod_browser
