#include "prepare/driver.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "base/files.hpp"
#include "prepare/files.hpp"
#include "prepare/stamps.hpp"
#include "support/temp_root.hpp"
#include "support/real_jdk_fixture.hpp"

namespace varneth::prepare {
namespace {

// A source root pinning 1.21 for Java 17, with fake game jars beside it.
struct SourceRoot {
    // The members are declared root first, then jars, and the files written here are the least a
    // run needs: a lock to read the version from, one exporter source to hash and two jars. The
    // jars hold plain words, so a test can work out their digests with `sha256_hex("client")`.
    explicit SourceRoot(testing::TempRoot& temp) : root(temp.path() / "varneth") {
        temp.write("varneth/research-lock.json", R"({"minecraft": {"version": "1.21", "java_major": 17}})");
        temp.write("varneth/mods/varneth/src/test/java/dev/varnethlab/parity/VanillaHeightmapOracle.java", "class A {}");
        temp.write("jars/client.jar", "client");
        temp.write("jars/server.jar", "server");
        jars = temp.path() / "jars";
        // A run must find a Java that suits the lock's `java_major` of 17 before it reaches the
        // services; tests that care which one is picked set JAVA_HOME again.
        temp.env().set("JAVA_HOME", k_real_jdk.string());
    }
    fs::path root;
    fs::path jars;
};

// Collects what a run reports. Both callbacks capture `this`, so the object must stay in place and
// outlive the call it is handed to, and they take no lock.
struct Recorded {
    std::vector<std::string> lines;
    std::vector<float> fractions;
    std::function<void(std::string const&)> log() {
        return [this](std::string const& line) { lines.push_back(line); };
    }
    ProgressCallback progress() {
        return [this](float fraction) { fractions.push_back(fraction); };
    }
};

// Builds a setup whose game files, bundle and facts writer are lambdas. `jars`, `root` and `facts`
// are captured by value, so the setup does not depend on `source` afterwards; whatever `facts`
// itself captured by reference must still outlive the run. A test may replace a single service
// after this returns.
DriverSetup fake_setup(SourceRoot const& source, std::function<Result<void>(prepare::PrepareContext&)> facts) {
    DriverSetup setup;
    // Emptied so that JDKs installed on the test machine cannot change which java a run picks.
    setup.jdk_search.installed_roots = {};
    setup.services.collect_game_artifacts = [jars = source.jars](ResearchLock const&) -> Result<GameArtifacts> {
        return GameArtifacts{.jar_map = {{"client", jars / "client.jar"}, {"server", jars / "server.jar"}},
                             .manifest = pyjson::parse(R"({"libraries": []})").value()};
    };
    // Hands back a path without creating the folder, which is enough because these tests start no
    // exporter.
    setup.services.classes = [root = source.root](prepare::PrepareContext&) -> Result<fs::path> { return root / ".local/exporters"; };
    setup.services.write_facts = [facts](prepare::PrepareContext& run, ResearchLock const&, std::optional<fs::path> const&) {
        return facts(run);
    };
    return setup;
}

TEST(PrepareDriver, AFullRunRecordsItselfAndCountsItsSteps) {
    testing::TempRoot temp;
    SourceRoot source(temp);
    pyjson::Value stamp;
    auto setup = fake_setup(source, [&](prepare::PrepareContext& run) -> Result<void> {
        // Copied out here because the context is gone by the time the driver returns and the stamp
        // is checked.
        stamp = run.resources_stamp;
        run.log("writing facts");
        for (int i = 0; i < 3; ++i) {
            run.tick();
        }
        return {};
    });
    Recorded recorded;
    auto output = prepare_client_resources({.source_root = source.root}, recorded.log(), recorded.progress(),
                                           ExportersOnly::No, setup);
    ASSERT_TRUE(output.has_value()) << output.error();
    EXPECT_EQ(*output, source.root / ".local/varneth-client/1.21");
    EXPECT_EQ(base::read_whole_file(*output / "varneth-prepare.json").value(), "{\n  \"output_version\": 5\n}\n");
    // Three ticks and a successful end make exactly these four reports: steps of one nineteenth up
    // to 2/19, then a jump to 1. The floats are compared exactly, so the driver must divide in a
    // way that gives the same bits as `1.0f / 19`.
    EXPECT_EQ(recorded.fractions, (std::vector<float>{0.0f, 1.0f / 19, 2.0f / 19, 1.0f}));
    ASSERT_EQ(recorded.lines.size(), 4u);
    EXPECT_TRUE(recorded.lines[0].starts_with("Checked the game files in "));
    EXPECT_EQ(recorded.lines[1], "writing facts");
    EXPECT_EQ(recorded.lines[2], "Prepared Varneth native-client resources: " + output->string());
    EXPECT_TRUE(recorded.lines[3].starts_with("Done in "));
    // With the default output the lock file sits in `.local`, shared by the runs of this source
    // root, and not in the output folder; a run given its own output folder puts it there instead,
    // as the failing facts test shows.
    EXPECT_TRUE(fs::exists(source.root / ".local/.varneth-prepare.lock"));
    EXPECT_FALSE(fs::exists(*output / ".varneth-prepare.lock"));
    EXPECT_EQ(pyjson::to_string(*stamp.get("minecraft"), pyjson::k_compact_style), R"("1.21")");
    EXPECT_EQ(*stamp.get("client_sha256")->as_str(), sha256_hex("client"));
    // The expected value is the digest of the one exporter source `SourceRoot` wrote, so changing
    // that text means changing it here too.
    EXPECT_EQ(*stamp.get("exporter_sha256")->as_str(), sha256_hex("class A {}"));
}

// A jar the game's files were checked by comes with its digest, which the run takes
// rather than reading the jar again; a jar without one is read.
TEST(PrepareDriver, TheRunTakesTheDigestsTheCheckOfTheGameFilesRead) {
    testing::TempRoot temp;
    SourceRoot source(temp);
    pyjson::Value stamp;
    auto setup = fake_setup(source, [&](prepare::PrepareContext& run) -> Result<void> {
        stamp = run.resources_stamp;
        return {};
    });
    setup.services.collect_game_artifacts = [jars = source.jars](ResearchLock const&) -> Result<GameArtifacts> {
        return GameArtifacts{.jar_map = {{"client", jars / "client.jar"}, {"server", jars / "server.jar"}},
                             .jar_sha256 = {{"server", std::string(64, 'e')}},
                             .manifest = pyjson::parse(R"({"libraries": []})").value()};
    };
    Recorded recorded;
    auto output = prepare_client_resources({.source_root = source.root}, recorded.log(), recorded.progress(),
                                           ExportersOnly::No, setup);
    ASSERT_TRUE(output.has_value()) << output.error();
    EXPECT_EQ(*stamp.get("client_sha256")->as_str(), sha256_hex("client"));
    EXPECT_EQ(*stamp.get("server_sha256")->as_str(), std::string(64, 'e'));
}

// The Java the caller hands over is one hint among the game's: JAVA_HOME, which the user
// set, is tried before it, and a JAVA_HOME too old for the game passes it on.
TEST(PrepareDriver, JavaHomeComesBeforeTheJavaHandedOver) {
    testing::TempRoot temp;
    SourceRoot source(temp);
    // Prints its version to stderr, as the real `java -version` does. 21 is new enough for the
    // lock's 17, while the 11 printed by the next script is not.
    auto handed = temp.write("handed/bin/java", "#!/bin/sh\necho 'openjdk version \"21.0.2\"' >&2\n");
    fs::permissions(handed, fs::perms::owner_all);
    auto old = temp.write("old/bin/java", "#!/bin/sh\necho 'openjdk version \"11.0.2\"' >&2\n");
    fs::permissions(old, fs::perms::owner_all);
    fs::path chosen;
    auto setup = fake_setup(source, [&](prepare::PrepareContext& run) -> Result<void> {
        chosen = run.jdk.java();
        return {};
    });
    // Without PATH no other java of the machine can slip in between JAVA_HOME and the one handed
    // over. The scripts still run, as they name their shell by full path and use only its built-in
    // echo.
    temp.env().unset("PATH");
    struct Case {
        fs::path java_home;
        fs::path chosen;
    } const cases[] = {
        {k_real_jdk, k_real_jdk / "bin/java"},
        {temp.path() / "old", handed},
    };
    // The same setup and source root serve both cases. In the first, the real JDK from JAVA_HOME
    // wins although `handed` would do; in the second, version 11 is turned down and `handed` is
    // taken.
    for (auto const& c : cases) {
        SCOPED_TRACE(c.java_home.string());
        temp.env().set("JAVA_HOME", c.java_home.string());
        Recorded recorded;
        auto output = prepare_client_resources({.source_root = source.root, .java = handed}, recorded.log(),
                                               recorded.progress(), ExportersOnly::No, setup);
        ASSERT_TRUE(output.has_value()) << output.error();
        EXPECT_EQ(chosen, c.chosen);
    }
}

// Covers two ways to fail: in the facts writer, after the old record has been removed, and
// earlier, on an unreadable resources file, before the facts writer is called.
TEST(PrepareDriver, AFailingFactsWriterLeavesNoRecord) {
    testing::TempRoot temp;
    SourceRoot source(temp);
    auto outside = temp.path() / "elsewhere";
    // An old record from an earlier run. It must be gone after the failure, or the folder would
    // still pass for a finished preparation.
    temp.write("elsewhere/varneth-prepare.json", "{}");
    auto setup = fake_setup(source, [](prepare::PrepareContext&) -> Result<void> { return fail("facts failed"); });
    Recorded recorded;
    auto output = prepare_client_resources({.source_root = source.root, .output = outside}, recorded.log(),
                                           recorded.progress(), ExportersOnly::No, setup);
    EXPECT_EQ(output.error(), "facts failed");
    EXPECT_FALSE(fs::exists(outside / "varneth-prepare.json"));
    EXPECT_TRUE(fs::exists(outside / ".varneth-prepare.lock"));
    // The count shows that neither of the two closing lines of a successful run was logged.
    EXPECT_EQ(recorded.lines.size(), 1u);

    // A lone opening brace breaks off where a property name should follow, at offset 1 counted
    // from zero, which is the byte the message names.
    temp.write("elsewhere/varneth-resources.json", "{");
    bool ran = false;
    setup = fake_setup(source, [&](prepare::PrepareContext&) -> Result<void> { ran = true; return {}; });
    EXPECT_EQ(prepare_client_resources({.source_root = source.root, .output = outside}, recorded.log(),
                                       recorded.progress(), ExportersOnly::No, setup)
                  .error(),
              (outside / "varneth-resources.json").string() +
                  ": Expecting property name enclosed in double quotes at byte 1");
    EXPECT_FALSE(ran);
}

// A folder where the record belongs is reported, not removed, and the facts stay
// untouched; the class paths put each jar before its libraries.
TEST(PrepareDriver, AFolderInTheRecordsPlaceStopsTheRunBeforeTheFacts) {
    testing::TempRoot temp;
    SourceRoot source(temp);
    auto outside = temp.path() / "elsewhere";
    fs::create_directories(outside / "varneth-prepare.json");
    bool ran = false;
    auto setup = fake_setup(source, [&](prepare::PrepareContext&) -> Result<void> { ran = true; return {}; });
    Recorded recorded;
    auto output = prepare_client_resources({.source_root = source.root, .output = outside}, recorded.log(),
                                           recorded.progress(), ExportersOnly::No, setup);
    EXPECT_EQ(output.error(), (outside / "varneth-prepare.json").string() + ": Is a directory");
    EXPECT_FALSE(ran);
    EXPECT_TRUE(fs::is_directory(outside / "varneth-prepare.json"));

    // The folder is empty, so `fs::remove` can take it away and the same output path serves the
    // second half of the test.
    fs::remove(outside / "varneth-prepare.json");
    std::string server_classpath;
    std::string client_classpath;
    setup = fake_setup(source, [&](prepare::PrepareContext& run) -> Result<void> {
        server_classpath = run.server_classpath;
        client_classpath = run.client_classpath;
        return {};
    });
    setup.services.collect_game_artifacts = [jars = source.jars](ResearchLock const&) -> Result<GameArtifacts> {
        return GameArtifacts{.jar_map = {{"client", jars / "client.jar"}, {"server", jars / "server.jar"}},
                             .manifest = pyjson::parse(R"({"libraries": []})").value(),
                             .server_libraries = {"b.jar", "c.jar"}};
    };
    ASSERT_TRUE(prepare_client_resources({.source_root = source.root, .output = outside}, recorded.log(),
                                         recorded.progress(), ExportersOnly::No, setup)
                    .has_value());
    // The server side gets two libraries and joins them with colons in the order given; the client
    // side gets none, and its class path is the bare jar with no trailing colon.
    EXPECT_EQ(server_classpath, (source.jars / "server.jar").string() + ":b.jar:c.jar");
    EXPECT_EQ(client_classpath, (source.jars / "client.jar").string());
}

TEST(PrepareDriver, ExportersOnlyReadiesTheBundleAndTouchesNoRecord) {
    testing::TempRoot temp;
    SourceRoot source(temp);
    auto output = source.root / ".local/varneth-client/1.21";
    // The same file as `output / "varneth-prepare.json"` below, spelled from the temp root. Its
    // text is not a record a run would write, so both removing and rewriting it would show.
    temp.write("varneth/.local/varneth-client/1.21/varneth-prepare.json", "kept");
    // Fails with its own text, so a call to the facts writer would turn the expected folder into
    // an error.
    auto setup = fake_setup(source, [](prepare::PrepareContext&) -> Result<void> { return fail("not called"); });
    Recorded recorded;
    auto classes = prepare_client_resources({.source_root = source.root}, recorded.log(), recorded.progress(),
                                            ExportersOnly::Yes, setup);
    EXPECT_EQ(classes.value(), source.root / ".local/exporters");
    EXPECT_EQ(base::read_whole_file(output / "varneth-prepare.json").value(), "kept");
    EXPECT_TRUE(recorded.fractions.empty());
    EXPECT_EQ(recorded.lines.size(), 2u);

    EXPECT_EQ(prepare_client_resources({.source_root = ""}, recorded.log(), recorded.progress(), ExportersOnly::No,
                                       setup)
                  .error(),
              ": cannot make an empty path absolute");
}

TEST(PrepareDriver, ASecondPreparationOfTheFolderWaits) {
    testing::TempRoot temp;
    SourceRoot source(temp);
    auto setup = fake_setup(source, [](prepare::PrepareContext&) -> Result<void> { return {}; });
    std::vector<std::string> ignored;
    // The test takes the lock itself, on the folder a default run locks, so the second preparation
    // has to wait until `unlock` below.
    auto held = lock_preparation(source.root / ".local", [&](std::string const& line) { ignored.push_back(line); });
    ASSERT_TRUE(held.has_value());

    std::mutex mutex;
    std::vector<std::string> lines;
    // Atomic because the second thread sets it while this one reads it.
    std::atomic<bool> done = false;
    std::thread second([&] {
        auto result = prepare_without_progress({.source_root = source.root}, [&](std::string const& line) {
            std::lock_guard lock(mutex);
            lines.push_back(line);
        }, setup);
        done = result.has_value();
    });
    // Polls until the second run has logged its waiting line, which proves it reached the lock.
    // The guard ends with each pass, so the other thread can get the mutex to add its line.
    for (;;) {
        std::lock_guard lock(mutex);
        if (!lines.empty()) {
            break;
        }
    }
    // The lock is still held here, so a finished second run would mean it had not waited.
    EXPECT_FALSE(done);
    held->unlock();
    second.join();
    EXPECT_TRUE(done);
    // After `join` no other thread touches `lines`, so it is read without the mutex. The count
    // below makes sure the waiting is announced once, not on each try.
    EXPECT_EQ(lines.front(), "Waiting for another varneth-prepare to finish with " + (source.root / ".local").string());
    EXPECT_EQ(std::count(lines.begin(), lines.end(), lines.front()), 1);
}

// A stand-in java: as an exporter worker it answers every request after noting its
// start and end; as an isolated exporter it notes its arguments.
constexpr char k_stand_in_java[] = R"(#!/bin/bash
trace="$(dirname "$0")/../trace"
if [[ " $* " == *" dev.varnethlab.parity.PrepareWorker "* ]]; then
  while IFS= read -r line; do
    name="${line#*\",\"}"; name="${name%%\"*}"
    echo "start $name" >> "$trace"
    /bin/sleep 0.2
    echo "end $name" >> "$trace"
    echo '""'
  done
else
  for argument in "$@"; do
    case "$argument" in dev.varnethlab.parity.*) echo "isolated ${argument#dev.varnethlab.parity.}" >> "$trace" ;; esac
  done
  if [[ " $* " == *" dev.varnethlab.parity.Broken "* ]]; then exit 1; fi
fi
)";

// Runs exporter groups without the driver. `temp` and `services` must outlive the contexts a test
// makes, which hold as members because the test's locals are destroyed first.
class ExporterRuns : public ::testing::Test {
protected:
    ExporterRuns() {
        auto java = temp.write("jdk/bin/java", k_stand_in_java);
        fs::permissions(java, fs::perms::owner_all);
        fs::create_directories(temp.path() / "varneth/.local");
        // Being set at all switches the workers off, so a value from the developer's shell would
        // change what these tests see.
        temp.env().unset("VARNETH_PREPARE_ISOLATED");
    }

    std::unique_ptr<prepare::PrepareContext> make_run(std::function<Result<fs::path>(prepare::PrepareContext&)> classes) {
        services.classes = std::move(classes);
        auto [sender, lines] = message_channel();
        receiver.emplace(std::move(lines));
        RunRequest request{.sender = std::move(sender),
                           .root = temp.path() / "varneth",
                           .local = temp.path() / "varneth/.local",
                           .output = temp.path() / "out",
                           .jdk = java::Jdk(temp.path() / "jdk/bin/javac", temp.path() / "jdk/bin/java"),
                           .artifacts = GameArtifacts{.jar_map = {{"client", "/c.jar"}, {"server", "/s.jar"}}},
                           .services = &services};
        return std::make_unique<prepare::PrepareContext>(request);
    }

    // The label names both the classes folder and the log, so groups with different labels keep
    // apart: "blocks" gives classes/blocks and blocks.log. The groups share the server slot, which
    // is what makes them compete for one worker.
    ExporterGroup group(std::string label, std::vector<std::string> names) {
        return {.slot = WorkerKind::Server,
                .label = label,
                .game_classpath = "/s.jar",
                .classes_folder = temp.path() / "classes" / label,
                .names = std::move(names),
                .heap = "512M",
                .log = temp.path() / (label + ".log")};
    }

    std::vector<std::string> trace() {
        // The script appends to this file next to its bin folder. Where no java ran there is no
        // file, and the result is an empty list.
        auto text = base::read_whole_file(temp.path() / "jdk/trace").value_or("");
        std::vector<std::string> lines;
        for (auto line : python_splitlines(text)) {
            lines.emplace_back(line);
        }
        return lines;
    }

    // The lines the runs sent, once the run that sent them is gone.
    std::vector<std::string> sent(std::unique_ptr<prepare::PrepareContext> run) {
        // The context holds the sender. It has to go first, so that `receive` comes to an end
        // after the last message instead of waiting for more; ticks carry no line and are passed
        // over.
        run.reset();
        std::vector<std::string> lines;
        while (auto message = receiver->receive()) {
            if (message->line) lines.push_back(*message->line);
        }
        return lines;
    }

    testing::TempRoot temp;
    PrepareServices services = unbuilt_services();
    std::optional<MessageReceiver> receiver;
};

TEST_F(ExporterRuns, AnEmptyIsolatedVariableRunsEveryExporterAlone) {
    temp.env().set("VARNETH_PREPARE_ISOLATED", "");
    auto run = make_run([&](prepare::PrepareContext&) -> Result<fs::path> { return temp.path() / "bundle"; });
    ASSERT_TRUE(run_exporters(*run, group("blocks", {"A", "B"})).has_value());
    // A worker would have left "start A" and "end A" instead.
    EXPECT_EQ(trace(), (std::vector<std::string>{"isolated A", "isolated B"}));
}

// The first exporter that fails ends its group: the ones after it never start and the
// group is not announced as exported.
TEST_F(ExporterRuns, TheFirstFailingExporterStopsItsGroup) {
    temp.env().set("VARNETH_PREPARE_ISOLATED", "1");
    auto run = make_run([&](prepare::PrepareContext&) -> Result<fs::path> { return temp.path() / "bundle"; });
    EXPECT_EQ(run_exporters(*run, group("blocks", {"A", "Broken", "B"})).error(),
              "java failed (exit status: 1) while exporting blocks; see " + (temp.path() / "blocks.log").string());
    // The script notes its name before it exits with 1, so Broken shows up in the trace, while B
    // never got a JVM.
    EXPECT_EQ(trace(), (std::vector<std::string>{"isolated A", "isolated Broken"}));
    EXPECT_EQ(sent(std::move(run)), (std::vector<std::string>{"Exporting blocks (A, Broken, B)"}));
    EXPECT_TRUE(fs::is_directory(temp.path() / "classes/blocks"));
}

TEST_F(ExporterRuns, OneSlotsExportersNeverOverlap) {
    auto run = make_run([&](prepare::PrepareContext&) -> Result<fs::path> { return temp.path() / "bundle"; });
    // Both groups use the server slot at once. Their shared worker sleeps 0.2 s between the start
    // and end of a request, which leaves wide room for a second one to show up in between if the
    // slot let it.
    std::thread other([&] { EXPECT_TRUE(run_exporters(*run, group("second", {"C", "D"})).has_value()); });
    EXPECT_TRUE(run_exporters(*run, group("first", {"A", "VanillaCommandParseOracle", "B"})).has_value());
    other.join();
    auto lines = trace();
    std::vector<std::string> worker_lines;
    for (auto const& line : lines) {
        // The isolated exporter runs in a JVM of its own and may land between another exporter's
        // start and end, so its line is left out before the pairs are checked.
        if (!line.starts_with("isolated")) {
            worker_lines.push_back(line);
        }
    }
    // A, B, C and D pass through the worker with two lines apiece.
    ASSERT_EQ(worker_lines.size(), 8u);
    for (std::size_t i = 0; i < worker_lines.size(); i += 2) {
        // Cuts "start " (6 characters) and "end " (4) to compare the names. "start A" followed by
        // "start C" would compare "A" with "t C" and fail.
        EXPECT_EQ(worker_lines[i].substr(6), worker_lines[i + 1].substr(4)) << "overlap at " << i;
    }
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "isolated VanillaCommandParseOracle"), 1);
    stop_exporter_worker(*run, WorkerKind::Server);
    EXPECT_EQ(run->slot(WorkerKind::Server).worker, nullptr);
}

TEST_F(ExporterRuns, AFailedCompileGivesEveryGroupTheSameText) {
    int compiles = 0;
    auto run = make_run([&](prepare::PrepareContext&) -> Result<fs::path> {
        ++compiles;
        return fail("javac failed (exit status: 1)");
    });
    for (std::string label : {"one", "two"}) {
        EXPECT_EQ(run_exporters(*run, group(label, {"A"})).error(),
                  "javac failed (exit status: 1) while exporting " + label + "; see " +
                      (temp.path() / (label + ".log")).string());
        // The group ends before a java is started, so the log its message points to is not
        // created.
        EXPECT_FALSE(fs::exists(temp.path() / (label + ".log")));
    }
    // The second group got the failure from the context's cache; a failed bundle is not tried
    // again within a run.
    EXPECT_EQ(compiles, 1);
}

// Takes the fixture for its context alone; no exporter is started here.
class Stamps : public ExporterRuns {};

TEST_F(Stamps, SeeMissingAndChangedOutputs) {
    auto run = make_run([&](prepare::PrepareContext&) -> Result<fs::path> { return temp.path() / "bundle"; });
    temp.write("out/a.json", "a");
    temp.write("out/b.json", "b");
    auto inputs = pyjson::parse(R"({"jar": "x"})").value();
    auto stamp = temp.path() / "out/stamp.json";
    // The output names are relative to the run's output folder, where a.json and b.json were just
    // written.
    ASSERT_TRUE(write_stamp(*run, stamp, inputs, {"a.json", "b.json"}).has_value());
    EXPECT_TRUE(stamp_is_current(*run, stamp, inputs, {"a.json", "b.json"}));
    EXPECT_FALSE(stamp_is_current(*run, stamp, pyjson::parse(R"({"jar": "y"})").value(), {"a.json", "b.json"}));
    temp.write("out/b.json", "changed");
    EXPECT_FALSE(stamp_is_current(*run, stamp, inputs, {"a.json", "b.json"}));
    // A missing stamp is not current even with no outputs to compare, so work that has never run
    // is not skipped.
    EXPECT_FALSE(stamp_is_current(*run, temp.path() / "missing.json", inputs, {}));
    ASSERT_TRUE(write_stamp(*run, stamp, inputs, {}).has_value());
    EXPECT_EQ(base::read_whole_file(stamp).value(),
              "{\n  \"inputs\": {\n    \"jar\": \"x\"\n  },\n  \"outputs\": {}\n}\n");

    // Records a.json alone. b.json is then unknown to the record and does not match, and a section
    // the record lacks counts as no match rather than as an error.
    run->previous_resources = pyjson::Value::object(
        {{"motion_files_sha256", pyjson::Value::object({{"a.json", pyjson::Value::string(sha256_hex("a"))}})}});
    EXPECT_TRUE(outputs_match_record(*run, "motion_files_sha256", {"a.json"}).value());
    EXPECT_FALSE(outputs_match_record(*run, "motion_files_sha256", {"a.json", "b.json"}).value());
    EXPECT_FALSE(outputs_match_record(*run, "health_files_sha256", {"a.json"}).value());
    // Neither the earlier record nor this run's stamp has a server digest yet, and two absent
    // digests match. Once the stamp alone has one, they differ.
    EXPECT_TRUE(server_digest_matches(*run));
    run->resources_stamp = pyjson::Value::object({{"server_sha256", pyjson::Value::string("s")}});
    EXPECT_FALSE(server_digest_matches(*run));

    auto file = temp.write("varneth/src/A.java", "class A {}");
    EXPECT_EQ(pyjson::to_string(relative_digests(temp.path() / "varneth", {file}).value(), pyjson::k_compact_style),
              R"({"src/A.java":")" + sha256_hex("class A {}") + R"("})");
    // A file outside the given root has no relative name to be listed under, so the call fails
    // instead of writing a path that climbs out.
    EXPECT_EQ(relative_digests(temp.path() / "other", {file}).error(),
              file.string() + " is outside " + (temp.path() / "other").string());
}

}  // namespace
}  // namespace varneth::prepare
