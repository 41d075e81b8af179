/*
 * Checks the file, digest and text helpers, the source stamp, the preparation lock, the progress
 * channel and jar reading. Tests that touch the disk work under a testing::TempRoot of their own,
 * so none depends on what another wrote. Whether a file was left alone is seen by setting its
 * modification time back an hour and reading it again, since equal contents would not show a
 * rewrite. The lock and progress tests run a second thread and depend on the order of unlock, pump
 * and join.
 */
#include "prepare/files.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "base/files.hpp"
#include "game_files/nbt.hpp"
#include "prepare/jar.hpp"
#include "prepare/progress.hpp"
#include "support/temp_root.hpp"
#include "support/zip_maker.hpp"

namespace varneth::prepare {
namespace {

TEST(PrepareFiles, WritesWholeFilesAndLeavesUnchangedOnesAlone) {
    testing::TempRoot root;
    auto file = root.path() / "a/b/out.json";
    ASSERT_TRUE(write_json_file(file, pyjson::parse(R"({"k": [1]})").value()).has_value());
    EXPECT_EQ(base::read_whole_file(file).value(), "{\n  \"k\": [\n    1\n  ]\n}\n");

    // Moving the time back an hour makes a rewrite visible even where file times are coarse: a new
    // write would stamp the current time.
    auto before = fs::last_write_time(file);
    fs::last_write_time(file, before - std::chrono::hours(1));
    ASSERT_TRUE(write_if_changed(file, "{\n  \"k\": [\n    1\n  ]\n}\n").has_value());
    EXPECT_EQ(fs::last_write_time(file), before - std::chrono::hours(1));
    ASSERT_TRUE(write_if_changed(root.path() / "new/x.txt", "x").has_value());
    EXPECT_EQ(base::read_whole_file(root.path() / "new/x.txt").value(), "x");

    // The old file is replaced, not written through: a link at the name stays a link
    // to an untouched target only until the rename puts a file in its place.
    root.write("target.txt", "keep");
    fs::create_symlink(root.path() / "target.txt", root.path() / "link.txt");
    ASSERT_TRUE(write_file(root.path() / "link.txt", "new").has_value());
    EXPECT_EQ(base::read_whole_file(root.path() / "target.txt").value(), "keep");
    EXPECT_EQ(base::read_whole_file(root.path() / "link.txt").value(), "new");
    // The temporary sibling has to be gone after the rename. The walk is not recursive, so it
    // covers link.txt and target.txt but not the files in a/b or new.
    for (auto const& entry : fs::directory_iterator(root.path())) {
        EXPECT_FALSE(entry.path().string().ends_with(".tmp")) << entry.path();
    }
}

TEST(PrepareFiles, ReadJsonNamesThePathAndTheByte) {
    testing::TempRoot root;
    // Offsets count from zero: the offending 2 stands at byte 3, after the bracket, the 1 and the
    // space.
    auto bad = root.write("bad.json", "[1 2]");
    // 0xE9 opens a three-byte UTF-8 sequence but a quote follows it, so the error is about the
    // encoding and not the JSON.
    auto latin1 = root.write("latin1.json", "\"\xe9\"");
    EXPECT_EQ(read_json_file(bad).error(), bad.string() + ": Expecting ',' delimiter at byte 3");
    EXPECT_EQ(read_json_file(latin1).error(), latin1.string() + ": stream did not contain valid UTF-8");
    EXPECT_FALSE(is_readable_json(bad));
    EXPECT_FALSE(is_readable_json(root.path() / "missing.json"));
}

TEST(PrepareFiles, DigestSelectsSha1OnlyByItsExactName) {
    testing::TempRoot root;
    auto empty = root.write("empty", "");
    EXPECT_EQ(hash_file(empty, "sha1").value(), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    // The name is compared with its case, so "SHA1" falls to SHA-256 and gives the same digest as
    // sha256_hex of the empty text.
    EXPECT_EQ(hash_file(empty, "SHA1").value(), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(hash_file(root.path() / "missing", "sha1").error(),
              (root.path() / "missing").string() + ": No such file or directory");
}

TEST(PrepareFiles, SplitsLinesAsPython) {
    // In the last case seven separators stand between a and b, which leaves six empty lines there,
    // and the doubled line feed before c gives one more. "\n" is one empty line while "" is none,
    // because a line end closes a line and does not open another.
    struct Case {
        std::string_view text;
        std::vector<std::string_view> lines;
    } cases[] = {
        {"a\r\nb", {"a", "b"}},  {"a\rb", {"a", "b"}},   {"a\n", {"a"}},
        {"\n", {""}},            {"", {}},               {"a\u2028b", {"a", "b"}},
        {"a\x0b\x0c\x1c\x1d\x1e\u0085\u2029b\n\nc", {"a", "", "", "", "", "", "", "b", "", "c"}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        EXPECT_EQ(python_splitlines(c.text), c.lines);
    }
}

TEST(PrepareFiles, PathChecks) {
    std::vector<fs::path> sources = {"a/B.java", "c.txt", "D.java.bak", "E.java"};
    keep_java_sources(sources);
    EXPECT_EQ(sources, (std::vector<fs::path>{"a/B.java", "E.java"}));
    EXPECT_EQ(relative_slash_path("/r/a/b.java", "/r").value(), "a/b.java");
    // A trailing slash on the base must not change the result.
    EXPECT_EQ(relative_slash_path("/r/b.java", "/r/").value(), "b.java");
    EXPECT_EQ(relative_slash_path("/other/b", "/r").error(), "/other/b is outside /r");
}

TEST(PrepareFiles, SmallFilters) {
    for (auto [name, plain] : {std::pair{"overworld.json", true}, {".json", false}, {"a.JSON", false},
                               {".hidden.json", false}, {"a.txt", false}}) {
        EXPECT_EQ(is_plain_json_file(fs::path("/x") / name), plain) << name;
    }
    // Only an object whose "name" is a non-empty string can be a duplicate. The second "a" goes
    // although its "n" sets it apart from the first; the missing, empty and numeric names and the
    // bare 7 stay.
    auto list = pyjson::parse(R"([{"name":"a"},{"name":"a","n":2},{"x":1},{"name":""},{"name":""},{"name":3},7])")
                    .value();
    pyjson::Array items = *list.as_array();
    std::set<std::string> seen;
    dedup_by_name(items, seen);
    EXPECT_EQ(pyjson::to_string(pyjson::Value::array(items), pyjson::k_compact_style),
              R"([{"name":"a"},{"x":1},{"name":""},{"name":""},{"name":3},7])");

    core::NbtCompound good;
    good.insert_or_assign(u"ModId", core::NbtString(u"fabric"));
    core::NbtCompound lone;
    // A lone high surrogate has no UTF-8 form, so this id is left out and not replaced by other
    // text.
    lone.insert_or_assign(u"ModId", core::NbtString(u"\xd800"));
    core::NbtCompound number;
    number.insert_or_assign(u"ModId", std::int32_t{3});
    // Elements that give no id are passed over without ending the walk: the lone surrogate, the
    // number and the byte that is no compound. The repeated "fabric" stays, so the result is not
    // made unique.
    EXPECT_EQ(mod_ids({good, lone, number, core::NbtValue(std::int8_t{1}), good}),
              (std::vector<std::string>{"fabric", "fabric"}));
}

TEST(PrepareFiles, SourceStampIgnoresLineEndsAndListingOrder) {
    testing::TempRoot root;
    // The folders differ only in the two arguments, so a changed stamp can come from nothing else.
    auto make = [&](std::string const& folder, std::string const& line_end, std::string const& second) {
        root.write(folder + "/Cargo.toml", "[package]" + line_end);
        root.write(folder + "/build.rs", "fn main() {}" + line_end);
        root.write(folder + "/src/lib.rs", "mod a;" + line_end);
        root.write(folder + "/src/" + second, "x" + line_end);
        return prepare_source_stamp(root.path() / folder);
    };
    auto lf = make("lf", "\n", "b.rs");
    ASSERT_TRUE(lf.has_value());
    EXPECT_EQ(make("crlf", "\r\n", "b.rs"), lf);
    EXPECT_NE(make("renamed", "\n", "c.rs"), lf);
    // Only .rs files directly in src count, so a text file and a source in a subfolder leave the
    // stamp as it was.
    root.write("lf/src/notes.txt", "x");
    root.write("lf/src/sub/d.rs", "x");
    EXPECT_EQ(prepare_source_stamp(root.path() / "lf"), lf);
    fs::remove(root.path() / "lf/build.rs");
    EXPECT_EQ(prepare_source_stamp(root.path() / "lf"), std::nullopt);
}

TEST(PrepareFiles, SourceStampHashesNamesLengthsAndTextsWithoutCarriageReturns) {
    testing::TempRoot root;
    // Ten bytes on disk but length 9 in the hashed text: the length is counted after the carriage
    // return is removed, even one with no line feed behind it.
    root.write("p/Cargo.toml", "[package]\r");
    root.write("p/build.rs", "b\r\n");
    // Written before a.rs but hashed after it, since sources go in by sorted name. An empty file
    // still adds its name and a zero length.
    root.write("p/src/lib.rs", "");
    root.write("p/src/a.rs", "x");
    // SHA-256 of "Cargo.toml\0" "9\0" "[package]" "build.rs\0" "2\0" "b\n" "src/a.rs\0"
    // "1\0" "x" "src/lib.rs\0" "0\0".
    EXPECT_EQ(prepare_source_stamp(root.path() / "p"),
              "5c50e9dee3bf3e718ed3e7d33299655eaa859bbed7dbe60032dfe2193b5854e1");

    root.write("nosrc/Cargo.toml", "");
    root.write("nosrc/build.rs", "");
    EXPECT_EQ(prepare_source_stamp(root.path() / "nosrc"), std::nullopt);

    // A source whose name is no UTF-8 cannot be read under its name as text.
    root.write("p/src/\xff.rs", "y");
    EXPECT_EQ(prepare_source_stamp(root.path() / "p"), std::nullopt);
}

TEST(PrepareLock, ASecondPreparationWaitsAfterOneLine) {
    testing::TempRoot root;
    std::vector<std::string> lines;
    auto first = lock_preparation(root.path() / "out", [&](std::string const& line) { lines.push_back(line); });
    ASSERT_TRUE(first.has_value()) << first.error();
    EXPECT_TRUE(lines.empty());

    std::atomic<bool> second_taken = false;
    std::vector<std::string> second_lines;
    std::thread second([&] {
        // The lock lives only inside this lambda, so it is released when the thread ends.
        auto lock = lock_preparation(root.path() / "out", [&](std::string const& line) { second_lines.push_back(line); });
        second_taken = lock.has_value();
    });
    while (fs::exists(root.path() / "out/.varneth-prepare.lock") && second_lines.empty()) {
        std::this_thread::yield();
    }
    EXPECT_FALSE(second_taken);
    // Unlocking has to come before the join: the second thread is blocked until then, and joining
    // first would hang the test.
    first->unlock();
    second.join();
    EXPECT_TRUE(second_taken);
    EXPECT_EQ(second_lines,
              std::vector<std::string>{"Waiting for another varneth-prepare to finish with " +
                                       (root.path() / "out").string()});
}

TEST(PrepareProgress, CountsNineteenStepsAndPassesLinesOn) {
    auto [sender, receiver] = message_channel();
    std::vector<std::string> lines;
    std::vector<float> fractions;
    // The sender moves into the worker, so its life ends with that thread. The pump runs here
    // before the join and so has to return on its own.
    std::thread worker([sender = std::move(sender)] {
        auto copy = sender;
        copy.log("first");
        // The first tick reports 0 and the twentieth 19/19; the twenty-first would be 20/19 but is
        // held at 1.
        for (int i = 0; i < 21; ++i) {
            sender.tick();
        }
        copy.log("last");
    });
    pump_preparation_progress(receiver, [&](std::string const& line) { lines.push_back(line); },
                           [&](float fraction) { fractions.push_back(fraction); });
    worker.join();
    EXPECT_EQ(lines, (std::vector<std::string>{"first", "last"}));
    ASSERT_EQ(fractions.size(), 21u);
    EXPECT_EQ(fractions[0], 0.0f);
    EXPECT_EQ(fractions[1], 1.0f / 19.0f);
    EXPECT_EQ(fractions[19], 1.0f);
    EXPECT_EQ(fractions[20], 1.0f);
}

TEST(PrepareJar, ReadsEntriesFromManyThreadsAndExtractsOnlyChanges) {
    testing::TempRoot root;
    auto jar_path = root.path() / "client.jar";
    testing::make_zip(jar_path, {{"data/minecraft/tags/block/b.json", "{\"b\":1}"},
                                 {"data/minecraft/tags/block/a/x.json", "{}"},
                                 {"data/minecraft/tags/block/skip.txt", ""},
                                 {"data/minecraft/tags/block/.json", "[]"},
                                 {"assets/icon.png", std::string(100'000, 'p')}});
    auto jar = open_jar(jar_path).value();
    EXPECT_EQ(jar_entry_names(jar).size(), 5u);
    // Of the four entries below the prefix, skip.txt is left out for its extension, while the bare
    // ".json" gives the empty resource name "minecraft:". The keys come out sorted, not in the
    // order the entries were added.
    EXPECT_EQ(pyjson::to_string(jar_json_resources(jar, "data/minecraft/tags/block/").value(),
                                pyjson::k_compact_style),
              R"({"minecraft:":"[]","minecraft:a/x":"{}","minecraft:b":"{\"b\":1}"})");
    EXPECT_EQ(read_jar_entry(jar, "missing").error(), "missing: No such file");
    EXPECT_EQ(open_jar(root.path() / "none.jar").error(), (root.path() / "none.jar").string() +
                                                              ": No such file or directory");

    std::vector<std::thread> readers;
    std::atomic<int> good = 0;
    for (int i = 0; i < 4; ++i) {
        // Each thread reads through its own copy of the jar. Four threads of twenty reads make the
        // 80 expected below, and one failed or short read would lower that sum.
        readers.emplace_back([&, copy = jar] {
            for (int j = 0; j < 20; ++j) {
                auto bytes = read_jar_entry(copy, "assets/icon.png");
                good += bytes && bytes->size() == 100'000;
            }
        });
    }
    for (auto& reader : readers) {
        reader.join();
    }
    EXPECT_EQ(good, 80);

    auto target = root.path() / "out/icon.png";
    ASSERT_TRUE(extract_jar_entry(jar, "assets/icon.png", target).has_value());
    auto written = fs::last_write_time(target) - std::chrono::hours(1);
    fs::last_write_time(target, written);
    ASSERT_TRUE(extract_jar_entry(jar, "assets/icon.png", target).has_value());
    EXPECT_EQ(fs::last_write_time(target), written);
    // The length is the same and only the last byte differs, so comparing sizes alone would
    // wrongly keep this file.
    root.write("out/icon.png", std::string(99'999, 'p') + "q");
    ASSERT_TRUE(extract_jar_entry(jar, "assets/icon.png", target).has_value());
    EXPECT_EQ(base::read_whole_file(target).value(), std::string(100'000, 'p'));
}

}  // namespace
}  // namespace varneth::prepare
