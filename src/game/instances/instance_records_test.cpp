/*
 * Holds the readers and writers of the instance file against literal JSON texts, with no file on
 * disk. One table feeds single records through `read_one`, and the tests after it cover the shape
 * of a whole store, the places named in refusals and the exact text written. The `StoreText` tests
 * then measure the quick reader against `read_store` and `write_store`, with the written form of
 * `every_kind_of_record` as the canonical text. What the quick reader takes must come back byte
 * for byte, and a record put in must give what the whole writer gives.
 */
#include "game/instances/instance_records.hpp"

#include <gtest/gtest.h>

namespace varneth::instances {
namespace {

// Sets `minecraft` alone and leaves the rest at its defaults, so a comparison with the result also
// proves that a reader added nothing. A Java part without this field is refused by `read_store`.
JavaGame java_with(std::string minecraft) {
    JavaGame java;
    java.minecraft = std::move(minecraft);
    return java;
}

// Reads `{"instances": {"a": <instance>}}` and gives instance "a".
Result<InstanceRecord> read_one(std::string const& instance) {
    // The text put before the record is 20 characters long, so the record starts at column 21 of
    // the whole. The two braces after it close `instances` and the store, so a record with
    // unbalanced braces breaks the whole text.
    auto store = read_store(R"({"instances": {"a": )" + instance + "}}");
    if (!store) {
        return tl::unexpected(store.error());
    }
    return store->instances.at("a");
}

TEST(InstanceRecords, ReadsEachFieldByItsRule) {
    struct Case {
        std::string json;
        bool readable;
        // A case without a check asks only whether the text reads: the refused ones have no record
        // to look at, and the repeated unknown key needs none.
        std::function<bool(InstanceRecord const&)> check = [](InstanceRecord const&) { return true; };
    };
    // An array gives the fields by position, in the order `InstanceRecord` declares them. Five
    // elements therefore end at `channel` and leave the rest at their defaults, none at all gives
    // the default record, and twelve are refused because the record has 11 fields. Some integer
    // cases sit on the edge of their type: 18446744073709551615 is the largest 64-bit value and
    // 4294967295 the largest 32-bit one, and one more is refused rather than wrapped.
    Case cases[] = {
        {"{}", true, [](auto const& i) { return i == InstanceRecord{}; }},
        {"[]", true, [](auto const& i) { return i == InstanceRecord{}; }},
        {R"(["n", {"colour": "#3fa7d6"}, "g", "v1", "stable"])", true,
         [](auto const& i) {
             return i.name == "n" && i.icon == InstanceIcon{InstanceIcon::Kind::Colour, "#3fa7d6"} &&
                    i.channel == Channel::Stable;
         }},
        {R"(["n", null, null, null, null, null, 0, null, {}, null, null, null])", false},
        // channel and native_profile are read leniently: any other well-formed value is absent
        {R"({"channel": "Nightly"})", true, [](auto const& i) { return !i.channel; }},
        {R"({"channel": 3})", true, [](auto const& i) { return !i.channel; }},
        {R"({"channel": null})", true, [](auto const& i) { return !i.channel; }},
        {R"({"channel": {"nightly": null}})", true, [](auto const& i) { return i.channel == Channel::Nightly; }},
        {R"({"channel": {"nightly": 1}})", true, [](auto const& i) { return !i.channel; }},
        {R"({"channel": {"nightly": null, "stable": null}})", true, [](auto const& i) { return !i.channel; }},
        {R"({"channel": [], "name": "kept"})", true, [](auto const& i) { return !i.channel && i.name == "kept"; }},
        {R"({"channel": "stable", "native_profile": "optimized"})", true,
         [](auto const& i) { return i.native_profile == Profile::Optimized; }},
        {R"({"native_profile": "fast"})", true, [](auto const& i) { return !i.native_profile; }},
        {R"({"native_profile": {"optimized": null}})", true,
         [](auto const& i) { return i.native_profile == Profile::Optimized; }},
        {R"({"channel": nope})", false},
        // icons
        {R"({"icon": "texture"})", false},
        {R"({"icon": {}})", false},
        {R"({"icon": {"texture": "a", "colour": "b"}})", false},
        {R"({"icon": {"picture": "a"}})", false},
        {R"({"icon": {"texture": 1}})", false},
        {R"({"icon": {"texture": "grass_block"}})", true,
         [](auto const& i) { return i.icon == InstanceIcon{InstanceIcon::Kind::Texture, "grass_block"}; }},
        // numbers
        {R"({"played_secs": -1})", false},
        {R"({"played_secs": 1.5})", false},
        {R"({"played_secs": 1e3})", false},
        {R"({"played_secs": -0})", true, [](auto const& i) { return i.played_secs == 0; }},
        {R"({"played_secs": 18446744073709551615})", true,
         [](auto const& i) { return i.played_secs == 18446744073709551615u; }},
        {R"({"played_secs": 18446744073709551616})", false},
        {R"({"played_secs": null})", false},
        {R"({"last_played": null})", true, [](auto const& i) { return !i.last_played; }},
        // launch
        {R"({"launch": null})", false},
        {R"({"launch": {}})", true, [](auto const& i) { return launch_is_default(i.launch); }},
        {R"({"launch": {"env": {"A": 1}}})", false},
        {R"({"launch": {"env": {"A": "1", "A": "2"}}})", true,
         [](auto const& i) { return i.launch.env.at("A") == "2"; }},
        {R"({"launch": {"wrapper": null}})", false},
        // Java part
        {R"({"java": {"home": "/j"}})", false},
        {R"({"java": null, "java_kept": null})", true, [](auto const& i) { return !i.java && !i.java_kept; }},
        {R"({"java": {"minecraft": "1.21"}})", true,
         [](auto const& i) { return i.java->minecraft == "1.21" && i.java == java_with("1.21"); }},
        {R"({"java": {"minecraft": "1", "memory_mb": 4294967295}})", true,
         [](auto const& i) { return i.java->memory_mb == 4294967295u; }},
        {R"({"java": {"minecraft": "1", "memory_mb": 4294967296}})", false},
        {R"({"java": {"minecraft": "1", "jvm_args": null}})", false},
        {R"({"java": {"minecraft": "1", "loader": {"kind": "neoforge", "version": "x"}}})", true,
         [](auto const& i) { return i.java->loader == Loader{LoaderKind::Neoforge, "x"}; }},
        {R"({"java": {"minecraft": "1", "loader": {"kind": {"quilt": null}, "version": "x"}}})", true,
         [](auto const& i) { return i.java->loader->kind == LoaderKind::Quilt; }},
        {R"({"java": {"minecraft": "1", "loader": {"kind": "NeoForge", "version": "x"}}})", false},
        {R"({"java": {"minecraft": "1", "loader": {"kind": "fabric"}}})", false},
        {R"({"java": {"minecraft": "1", "loader": null}})", true, [](auto const& i) { return !i.java->loader; }},
        {R"({"java": {"minecraft": "1", "window": [854, 480]}})", true,
         [](auto const& i) { return i.java->window == std::pair<std::uint32_t, std::uint32_t>{854, 480}; }},
        {R"({"java": {"minecraft": "1", "window": [854]}})", false},
        {R"({"java": {"minecraft": "1", "window": [1, 2, 3]}})", false},
        {R"({"java": {"minecraft": "1", "window": [0, 0]}})", true,
         [](auto const& i) { return i.java->window == std::pair<std::uint32_t, std::uint32_t>{0, 0}; }},
        // the plain fields, alone or beside others
        {R"({"name": null, "group": "g", "version": "v", "played_secs": 5, "last_played": 7})", true,
         [](auto const& i) {
             return !i.name && i.group == "g" && i.version == "v" && i.played_secs == 5 && i.last_played == 7u;
         }},
        {R"({"name": 3})", false},
        {R"({"version": ["v"]})", false},
        {R"({"last_played": "7"})", false},
        {R"({"name": "n", "icon": {"texture": "grass_block"}, "played_secs": 2})", true,
         [](auto const& i) { return i.name == "n" && i.icon && i.played_secs == 2; }},
        {R"({"name": "n", "icon": {"texture": 1}})", false},
        {R"({"name": "n", "name": "m"})", false},
        // keys
        {R"({"name": "a", "name": "b"})", false},
        {R"({"unknown": {"deep": [1, {"x": null}]}, "unknown": 2})", true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.json);
        auto instance = read_one(c.json);
        EXPECT_EQ(bool(instance), c.readable) << (instance ? "" : instance.error());
        if (instance) {
            EXPECT_TRUE(c.check(*instance));
        }
    }
}

TEST(InstanceRecords, StoreShapes) {
    EXPECT_TRUE(read_store("{}")->instances.empty());
    EXPECT_TRUE(read_store(R"({"instances": {}})")->instances.empty());
    auto twice = read_store(R"({"instances": {"a": {"name": "first"}, "a": {"name": "second"}}})");
    ASSERT_TRUE(twice);
    EXPECT_EQ(twice->instances.at("a").name, "second");
    EXPECT_FALSE(read_store(R"({"instances": {}} {})"));
    // Columns count from 1. The record opens at column 21, the first `name` at 22 and the second
    // at 35, so the refusal points at the opening quote of the repeated key.
    EXPECT_EQ(read_store(R"({"instances": {"a": {"name": "a", "name": "b"}}})").error(),
              "duplicate field `name` at line 1 column 35");
    // Each refusal says where the value stands, for the message that names the file.
    EXPECT_EQ(read_store("{\"instances\": {\"a\": {\"java\": {\"minecraft\": \"1.21\",\n  \"loader\": {\"kind\": \"Fabric\", \"version\": \"1\"}}}}}").error(),
              "unknown variant `Fabric`, expected one of `fabric`, `quilt`, `forge`, `neoforge` at line 2 column 22");
    // A missing field shows only once its object ends: the `java` object opens at column 30 and
    // closes at 43, the column named here.
    EXPECT_EQ(read_store(R"({"instances": {"a": {"java": {"home": "/j"}}}})").error(),
              "missing field `minecraft` at line 1 column 43");
}

TEST(InstanceRecords, WritesOnlyWhatIsSet) {
    // Here "b" stands before "a" and the variable B before A, and `channel` is in its object form.
    // The maps of ids and variables sort by key, so the text written below has them in byte order,
    // and the channel comes back as a plain word.
    auto store = read_store(R"({"instances": {
        "b": {"launch": {"gamemode": false}, "played_secs": 0},
        "a": {"name": "A", "last_played": 0, "channel": {"stable": null},
              "launch": {"env": {"B": "2", "A": "1"}, "mangohud": true},
              "java": {"minecraft": "1.21", "home": "/opt/java", "loader": {"kind": "forge", "version": "47"},
                       "window": [800, 600]}}}})");
    ASSERT_TRUE(store) << store.error();
    auto written = write_store(*store);
    ASSERT_TRUE(written);
    // `last_played` is an optional that holds 0, so it is written; `played_secs` at 0 and
    // `gamemode` at false equal their defaults and drop out, which leaves "b" as an empty object.
    // The comparison is byte for byte: the spaces inside the raw string are the indent, and no
    // line feed follows the last brace.
    EXPECT_EQ(*written, R"({
  "instances": {
    "a": {
      "name": "A",
      "channel": "stable",
      "last_played": 0,
      "launch": {
        "env": {
          "A": "1",
          "B": "2"
        },
        "mangohud": true
      },
      "java": {
        "minecraft": "1.21",
        "home": "/opt/java",
        "loader": {
          "kind": "forge",
          "version": "47"
        },
        "window": [
          800,
          600
        ]
      }
    },
    "b": {}
  }
})");
    EXPECT_EQ(read_store(*written).value(), *store);

    // Texts escaped as JSON wants them, and each of the other fields.
    auto more = read_store(R"({"instances": {"q\"1": {"name": "N \"q\"\t\u0001", "icon": {"texture": "grass_block"},
        "group": "G", "version": "v1", "native_profile": "optimized", "played_secs": 7,
        "java_kept": {"minecraft": "1.20", "memory_mb": 2048}}}})");
    ASSERT_TRUE(more) << more.error();
    // Inside a raw string the backslashes reach the JSON reader as they stand. The tab is written
    // back in its short form, and U+0001, which has none, with four digits.
    EXPECT_EQ(write_store(*more).value(), R"({
  "instances": {
    "q\"1": {
      "name": "N \"q\"\t\u0001",
      "icon": {
        "texture": "grass_block"
      },
      "group": "G",
      "version": "v1",
      "native_profile": "optimized",
      "played_secs": 7,
      "java_kept": {
        "minecraft": "1.20",
        "memory_mb": 2048
      }
    }
  }
})");
    EXPECT_EQ(write_store(Store{}).value(), "{\n  \"instances\": {}\n}");

    Store bad;
    bad.instances["x"].java = java_with("1");
    // The byte 0xff occurs in no UTF-8 text, though a Linux path may hold it, so the writer has to
    // fail here rather than put it in the JSON.
    bad.instances["x"].java->home = std::filesystem::path("/j\xff");
    EXPECT_EQ(write_store(bad).error(), "path contains invalid UTF-8 characters");
}

// A store of every kind of record the launcher writes, among them texts with escapes.
Store every_kind_of_record() {
    // The replacements in the last test search the written form of this store for exact pieces,
    // such as `"b": {}` or `"name": "e"`, and change the first match. A record edited here can
    // therefore leave one of them without its piece, or move the change to another record.
    auto store = read_store(R"({"instances": {
        "a": {"name": "A", "last_played": 0, "channel": "stable",
              "launch": {"env": {"B": "2", "A": "1"}, "mangohud": true},
              "java": {"minecraft": "1.21", "home": "/opt/java", "loader": {"kind": "forge", "version": "47"},
                       "window": [800, 600]}},
        "b": {},
        "c": {"icon": {"colour": "#3fa7d6"}, "group": "G", "version": "v1", "channel": "nightly",
              "native_profile": "optimized", "played_secs": 18446744073709551615, "last_played": 7},
        "d": {"name": "N \"q\"\t\u0001\\ Ünïcode", "java_kept": {"minecraft": "1.20", "memory_mb": 2048}},
        "e\"1": {"name": "e"},
        "pack:pix": {"group": "P"},
        "port:sky": {"name": "Skies"},
        "varneth": {"name": "Main"}}})");
    // An `ASSERT_` macro returns without a value and so can't stand in a function that gives one;
    // a failed read is reported here and goes on with an empty store.
    EXPECT_TRUE(store) << store.error();
    return store.value_or(Store{});
}

std::string joined(StoreText::Parts const& parts) {
    return std::string(parts.before) + parts.entry + std::string(parts.after);
}

// The store as the launcher writes it is read for one change without a record of every
// entry: each entry is shown with its name, found by its id, and a record put in (first,
// between two, last, in the place of one) gives what the whole store's writer gives.
TEST(StoreText, ReadsWhatTheStoreWritesAndPutsOneRecordInItsPlace) {
    for (auto const& store : {every_kind_of_record(), Store{}}) {
        auto text = write_store(store).value();
        std::vector<std::pair<std::string, std::optional<std::string>>> seen;
        auto read = StoreText::read(text, [&](StoreText::Entry const& entry) {
            seen.emplace_back(entry.id, entry.name ? std::optional(std::string(*entry.name)) : std::nullopt);
        });
        ASSERT_TRUE(read) << text;
        std::vector<std::pair<std::string, std::optional<std::string>>> held;
        for (auto const& [id, record] : store.instances) {
            held.emplace_back(id, record.name);
            auto found = read->find(id);
            ASSERT_TRUE(found) << id;
            EXPECT_EQ(found->id, id);
            EXPECT_EQ(found->name ? std::optional(std::string(*found->name)) : std::nullopt, record.name);
        }
        EXPECT_EQ(seen, held);
        // In the full store "a0" belongs between "a" and "b", so a search that ends at the next id
        // must still see that it is another one.
        EXPECT_FALSE(read->find("a0"));
        InstanceRecord added;
        added.name = "New \"one\"";
        added.java = java_with("1.21.4");
        // In the full store "0" goes before the first entry, "a0" between two and "zz" after the
        // last, and "d" takes the place of a record with escapes. "e" is new as well: it is a
        // prefix of the id `e"1` and sorts just before it.
        for (auto const* id : {"0", "a0", "d", "e", "zz"}) {
            SCOPED_TRACE(id);
            auto expected = store;
            expected.instances[id] = added;
            EXPECT_EQ(joined(read->with_record(id, added).value()), write_store(expected).value());
        }
    }
}

// Any other text is left to the whole store's reader, and what the quick reader does
// take is exactly what the writer writes: a text a hand or another program left, read
// whole, is written back as the launcher writes it.
TEST(StoreText, TakesNoTextTheStoreWouldWriteOtherwise) {
    auto canonical = write_store(every_kind_of_record()).value();
    auto changed = [&](std::string_view from, std::string_view to) {
        auto text = canonical;
        auto at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        // Only the first match is changed. A piece that is missing fails the test by name, and the
        // text is then returned unchanged, since `replace` at `npos` would throw.
        return at == std::string::npos ? text : text.replace(at, from.size(), to);
    };
    std::string const texts[] = {
        R"({"instances": {"a": {"name": "A"}}})",
        "{}",
        canonical + "\n",
        " " + canonical,
        changed("\"b\": {}", "\"b\": { }"),
        changed("\"b\": {}", "\"a\": {}"),                          // an id twice
        changed("\"e\\\"1\"", "\"0\""),                             // ids out of order
        changed("\"name\": \"e\"", "\"kind\": \"x\""),              // a key the reader skips
        changed("\"channel\": \"nightly\"", "\"channel\": \"Nightly\""),
        changed("\"last_played\": 7", "\"last_played\": null"),
        changed("\"last_played\": 7", "\"last_played\": 07"),
        changed("\"played_secs\": 18446744073709551615", "\"played_secs\": 0"),
        changed("\"played_secs\": 18446744073709551615", "\"played_secs\": 18446744073709551616"),
        changed("\"name\": \"e\"", "\"name\": \"\\u0065\""),        // an escape not needed
        changed("\"name\": \"e\"", "\"name\": \"\\/\""),
        changed("\\u0001", "\\u0001\\u000A"),                      // a control with a short form
        changed("\\u0001", "\\u001F"),                              // upper-case digits
        changed("\"name\": \"Skies\"", "\"name\": \"Sk\xffies\""),  // not UTF-8
        changed("\"name\": \"Skies\"", "\"name\": \"Sk\tes\""),     // a raw control
        changed("\"icon\": {\n        \"colour\"", "\"icon\": {\n        \"color\""),
        changed("\"group\": \"G\",\n      \"version\": \"v1\"", "\"version\": \"v1\",\n      \"group\": \"G\""),
        changed("\"name\": \"Main\"", "\"name\": \"Main\",\n      \"name\": \"Main\""),
        changed("\"mangohud\": true", "\"mangohud\": false"),       // a nested value at its default
        changed("\"minecraft\": \"1.20\",", "\"minecraft\": \"1.20\", "),
    };
    for (auto const& text : texts) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(StoreText::read(text));
    }
    // Where it reads, the quick reader reads what the whole one reads.
    for (auto const& text : {canonical, changed("\"b\": {}", "\"b\": {\n      \"group\": \"\"\n    }")}) {
        // The second text gives "b" a group of no characters. An optional that holds an empty text
        // differs from an absent one, so the writer keeps it and the text is still in the form the
        // quick reader takes.
        auto quick = StoreText::read(text);
        ASSERT_TRUE(quick) << text;
        EXPECT_EQ(write_store(read_store(text).value()).value(), text);
    }
}

}  // namespace
}  // namespace varneth::instances
