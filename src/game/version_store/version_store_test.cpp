// Which version a name (or no name) means, the research lock's Minecraft version, the
// refusal for an unprepared version and the base check before a native build starts.
#include "game/version_store/version_store.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "game/versions/installed_versions.hpp"
#include "game/versions/prepared_data.hpp"
#include "base/files.hpp"
#include "support/temp_root.hpp"

namespace varneth::version_store {
namespace {

namespace fs = std::filesystem;
using testing::TempRoot;

// 26.4 differs from the 26.3 used without a lock, so a test can tell a version that was read from
// the fallback.
constexpr char const* k_pins = R"({"minecraft": {"version": "26.4", "server_sha1": "s1"}})";

void install(TempRoot& root, std::string const& name) {
    // An empty file will do: the marker counts by being there.
    root.write(versions::version_dir(name) / ".installed", "");
    root.write(versions::version_dir(name) / "research-lock.json", k_pins);
}

// The client folder of `name` prepared, with or without its data generator reports.
void prepare(TempRoot& root, std::string const& name, bool reports) {
    auto client = versions::client_resources_dir(versions::version_dir(name));
    // Written in both cases, since this file is what makes the folder count as prepared; the
    // reports are extra and may be missing.
    root.write(client / "varneth-resources.json", "{}");
    if (reports) {
        root.write(client / "registries.json", "{}");
        root.write(client / "commands.json", "{}");
    }
}

TEST(VersionStore, InstalledVersionOrHint) {
    // Without `asked` the default version is wanted. Without `answer` the call has to fail with
    // `failure`.
    struct Case {
        std::string name;
        std::vector<std::string> installed;
        std::string settings;
        std::optional<std::string> asked;
        std::optional<std::string> answer;
        std::string failure;
    };
    std::string const none = "No version is installed yet. Run `varneth-launcher install latest` to get one.";
    // "v0.2.10" is the beginning of the installed "v0.2.100", so a lookup by prefix would be
    // caught. The Nightly beats a selection that is itself installed, and a selection that is gone
    // falls back to the higher of the two releases.
    for (auto const& each : std::vector<Case>{
             {"named exactly", {"v0.2.100", "v0.2.101"}, "{}", "v0.2.100", "v0.2.100", ""},
             {"named but not installed", {"v0.2.100"}, "{}", "v0.2.10", std::nullopt, "v0.2.10 is not installed."},
             {"a Nightly wins over the selected release",
              {"v0.2.101", "nightly-2026-03-01"},
              R"({"selected": "v0.2.101"})",
              std::nullopt,
              "nightly-2026-03-01",
              ""},
             {"the selection among releases", {"v0.2.101", "v0.2.100"}, R"({"selected": "v0.2.100"})", std::nullopt,
              "v0.2.100", ""},
             {"a selection that is gone", {"v0.2.101", "v0.2.100"}, R"({"selected": "v0.2.99"})", std::nullopt,
              "v0.2.101", ""},
             {"nothing installed", {}, R"({"selected": "v0.2.101"})", std::nullopt, std::nullopt, none},
         }) {
        SCOPED_TRACE(each.name);
        // A new root for each case, or the versions installed by the case before would still be
        // found.
        TempRoot root;
        for (auto const& name : each.installed) {
            install(root, name);
        }
        root.write(root.launcher_home() / "settings.json", each.settings);
        auto chosen = installed_version_or_hint(each.asked);
        // The ASSERT comes before the value is read, so a failed lookup ends the test with its
        // message.
        if (each.answer) {
            ASSERT_TRUE(chosen) << chosen.error();
            EXPECT_EQ(*chosen, *each.answer);
        } else {
            ASSERT_FALSE(chosen);
            EXPECT_EQ(chosen.error(), each.failure);
        }
    }
}

TEST(VersionStore, LockAndUnpreparedMessage) {
    struct Case {
        std::optional<std::string> lock;
        std::string minecraft;
    };
    // The lock must hold the version as a string inside an object. The number 26.4, a bare string
    // for "minecraft", text that is no JSON and a missing file all give 26.3 and no error.
    for (auto const& each : std::vector<Case>{
             {k_pins, "26.4"},
             {std::nullopt, "26.3"},
             {R"({"minecraft": {"version": 26.4}})", "26.3"},
             {R"({"minecraft": "26.4"})", "26.3"},
             {"not json", "26.3"},
         }) {
        SCOPED_TRACE(each.lock.value_or("no lock"));
        TempRoot root;
        // Only the marker is written, not the whole `install`, because that would add a lock to
        // the case that must have none.
        root.write(versions::version_dir("v0.2.100") / ".installed", "");
        if (each.lock) {
            root.write(versions::version_dir("v0.2.100") / "research-lock.json", *each.lock);
        }
        EXPECT_EQ(version_lock_of("v0.2.100"), each.minecraft);
        auto message = unprepared_version_message("v0.2.100");
        // Only the opening is compared: it holds the name twice, in the sentence and in the
        // command, and the Minecraft version taken from the lock.
        EXPECT_TRUE(message.starts_with("v0.2.100 is not prepared yet. Prepare it first: `varneth-launcher prepare "
                                        "--version v0.2.100` uses your own Minecraft " +
                                        each.minecraft))
            << message;
    }
}

TEST(VersionStore, NativeBuildBase) {
    using Outcome = std::variant<NativeBuildBase::Ready, NativeBuildBase::NeedsPreparation, NativeBuildBase::Refused>;
    // `arrange` runs after v0.2.100 was installed, so a case only adds what differs or takes
    // something away.
    struct Case {
        std::string name;
        std::string asked;
        std::function<void(TempRoot&)> arrange;
        Outcome outcome;
    };
    auto native_on = [](std::string const& base) {
        // The base is captured by copy, because the returned lambda runs long after the argument
        // it was built from is gone.
        return [base](TempRoot& root) {
            root.write(versions::version_dir("native-x") / ".installed", "");
            root.write(versions::version_dir("native-x") / "native-mods.json", R"({"base": ")" + base + R"("})");
        };
    };
    // The asked name and the version in the outcome differ for native builds: asking for
    // "native-x" on an unprepared base must name v0.2.100, the version to prepare. The base
    // v0.2.99 is never installed in any case.
    std::vector<Case> cases{
        {"prepared release", "v0.2.100", [](TempRoot& root) { prepare(root, "v0.2.100", true); },
         NativeBuildBase::Ready{}},
        {"unprepared release", "v0.2.100", [](TempRoot&) {}, NativeBuildBase::NeedsPreparation{"v0.2.100"}},
        {"native build on a prepared base", "native-x",
         [&](TempRoot& root) {
             native_on("v0.2.100")(root);
             prepare(root, "v0.2.100", true);
         },
         NativeBuildBase::Ready{}},
        {"native build on an unprepared base", "native-x", native_on("v0.2.100"),
         NativeBuildBase::NeedsPreparation{"v0.2.100"}},
        {"native build whose base is gone", "native-x", native_on("v0.2.99"),
         NativeBuildBase::Refused{"This native build needs its base version v0.2.99; reinstall it."}},
        {"native build whose base lost its marker", "native-x",
         [&](TempRoot& root) {
             native_on("v0.2.100")(root);
             prepare(root, "v0.2.100", true);
             // The folder and its prepared data stay, so the case shows that the marker alone
             // decides whether the base is there.
             fs::remove(versions::version_dir("v0.2.100") / ".installed");
         },
         NativeBuildBase::Refused{"This native build needs its base version v0.2.100; reinstall it."}},
        // An unreadable record counts as no native build: the name stands for itself.
        {"native build with a broken record", "native-x",
         [](TempRoot& root) {
             root.write(versions::version_dir("native-x") / ".installed", "");
             // The JSON breaks off after the colon, so no base can be read from it. "native-x" is
             // then checked as a version of its own, and it was never prepared.
             root.write(versions::version_dir("native-x") / "native-mods.json", R"({"base": )");
         },
         NativeBuildBase::NeedsPreparation{"native-x"}},
    };
    for (auto const& each : cases) {
        SCOPED_TRACE(each.name);
        TempRoot root;
        // The cases reuse the same version names in different roots, so a status remembered from
        // one case must not reach the next.
        versions::forget_prepared_status();
        install(root, "v0.2.100");
        each.arrange(root);
        auto result = native_build_base(each.asked).state;
        // The alternatives have no comparison of their own, so the index is compared first. As an
        // ASSERT it also makes sure that the std::get calls below find the same alternative in the
        // expected outcome.
        ASSERT_EQ(result.index(), each.outcome.index());
        if (auto const* needs = std::get_if<NativeBuildBase::NeedsPreparation>(&result)) {
            EXPECT_EQ(needs->version, std::get<NativeBuildBase::NeedsPreparation>(each.outcome).version);
        }
        if (auto const* refused = std::get_if<NativeBuildBase::Refused>(&result)) {
            EXPECT_EQ(refused->message, std::get<NativeBuildBase::Refused>(each.outcome).message);
        }
    }
}

// Both versions get the same lock and so the same Minecraft version; v0.2.101 has the reports that
// v0.2.100 lacks. The start is asked for the native build, which shows that the filling reaches
// its base.
TEST(VersionStore, ReadyBaseGetsItsMissingReports) {
    TempRoot root;
    versions::forget_prepared_status();
    install(root, "v0.2.100");
    install(root, "v0.2.101");
    root.write(versions::version_dir("native-x") / ".installed", "");
    root.write(versions::version_dir("native-x") / "native-mods.json", R"({"base": "v0.2.100"})");
    prepare(root, "v0.2.101", true);
    // Has to come after `prepare`, which writes "{}" to the same file. The marked content shows
    // later where the base's copy came from.
    root.write(versions::client_resources_dir(versions::version_dir("v0.2.101")) / "registries.json", R"({"from": "sibling"})");

    // The window's answer, cached before the base was prepared, must not decide.
    EXPECT_FALSE(versions::cached_version_resources("v0.2.100"));
    // Prepared without reports, and only after the lookup above has remembered "not prepared"; in
    // the other order there would be no outdated answer to overcome.
    prepare(root, "v0.2.100", false);

    auto result = native_build_base("native-x").state;
    EXPECT_TRUE(std::holds_alternative<NativeBuildBase::Ready>(result));
    auto client = versions::client_resources_dir(versions::version_dir("v0.2.100"));
    // The base never had this file, so the marked content can only have come from v0.2.101.
    EXPECT_EQ(base::read_whole_file(client / "registries.json").value(), R"({"from": "sibling"})");
    EXPECT_TRUE(fs::exists(client / "commands.json"));
    // The fresh answer replaced the cached one of the base.
    EXPECT_TRUE(versions::cached_version_resources("v0.2.100"));
}

TEST(VersionStore, DeveloperRecordAndLabel) {
    TempRoot root;
    std::string const id = "developer-" + std::string(64, 'c');
    // 40 digits in mixed case, so the comparison below also shows that the letters are kept as
    // written.
    std::string const commit = "0123456789abcdef0123456789ABCDEF01234567";
    // `error` holds the message for a revision of the wrong form; the cases whose record itself
    // doesn't read replace it with the reader's own.
    struct Case {
        std::string record;
        std::optional<std::string> revision;
        std::string error = "Invalid developer build revision.";
    };
    // The first case carries a field the reader doesn't know, which is ignored. Dropping one digit
    // leaves 39, a wrong length; adding "g" makes 40 again, so that case fails on the character
    // alone.
    std::vector<Case> cases{{"{\"revision\":\"" + commit + "\",\"other\":1}", commit},
                            {"{\"revision\":\"" + commit.substr(1) + "\"}", std::nullopt},
                            {"{\"revision\":\"" + commit.substr(1) + "g\"}", std::nullopt},
                            // Without a revision, or with two, the record itself doesn't read.
                            {"{}", std::nullopt, "missing field `revision`"},
                            {"{\"revision\":\"" + commit + "\",\"revision\":\"" + commit + "\"}", std::nullopt,
                             "duplicate field `revision`"}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.record);
        // All cases share one root, and each overwrites the record of the one before.
        root.write(versions::version_dir(id) / "developer.json", c.record);
        auto read = read_developer_record(versions::version_dir(id));
        if (c.revision) {
            EXPECT_EQ(read.value(), *c.revision);
        } else {
            EXPECT_EQ(read.error(), c.error);
        }
        // The label is checked for the failing records too: it still appears, with "Unknown
        // commit" in place of the revision.
        EXPECT_EQ(developer_build_label(id), "Local unsigned developer build · " +
                                                 c.revision.value_or("Unknown commit") + " · " + id);
    }
    // The bare word without an id behind it is no developer version, so there is no label at all.
    EXPECT_EQ(developer_build_label("developer"), std::nullopt);
}

}  // namespace
}  // namespace varneth::version_store
