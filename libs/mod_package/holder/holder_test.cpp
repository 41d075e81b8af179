// Run records prepared for a launch, the folders a game may use, and the hand-off to a
// stand-in holder that behaves or misbehaves.
#include "mod_package/holder/holder.hpp"

#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <thread>

#include "base/files.hpp"
#include "support/temp_root.hpp"
#include "support/test_paths.hpp"

namespace varneth::mod_package::holder {
namespace {

namespace fs = std::filesystem;
using Kind = ControlError::Kind;

unsigned mode_of(fs::path const& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 0777;
}

// A launcher data folder with an installed game build, a game folder and a data home.
struct Launch {
    testing::TempRoot temp;
    fs::path data;
    fs::path program;
    fs::path game;
    fs::path home;

    Launch() {
        auto base = fs::canonical(temp.path());
        data = base / "data";
        game = base / "game";
        home = base / "home";
        program = data / "versions/v1/varneth-client";
        fs::create_directories(program.parent_path());
        fs::create_directories(game);
        fs::create_directories(home);
        fs::copy_file(testing::built_program("stand_in_holder"), program);
        temp.write(program.parent_path().lexically_relative(temp.path()) / ".installed", "");
    }
    std::vector<TreeRequest> trees() const { return game_entry_trees(program, data, game, {}, {game, home}).value(); }
    ControlResult<PreparedRun> prepare() const { return prepare_run_record(data, trees(), game, {game, home}); }
};

TEST(Holder, PreparesAPrivateRecordThatTheSweepLaterRemoves) {
    Launch launch;
    EXPECT_EQ(launch.trees(), (std::vector<TreeRequest>{{(launch.data / "versions/v1").string(), true},
                                                        {(launch.data / "versions").string(), false},
                                                        {launch.game.string(), false},
                                                        {launch.home.string(), false}}));
    {
        auto run = launch.prepare();
        ASSERT_TRUE(run) << run.error().text;
        auto folder = fs::path(run->record.tree.path);
        EXPECT_EQ(folder.parent_path(), launch.data / "run-records");
        EXPECT_EQ(mode_of(folder), 0700u);
        EXPECT_EQ(mode_of(folder / "launch.json"), 0600u);
        auto record = read_launch_record(base::read_whole_file(folder / "launch.json").value());
        ASSERT_TRUE(record) << record.error();
        EXPECT_EQ(record->key, run->record.key);
        EXPECT_EQ(record->entry.data, launch.data.string());
        ASSERT_EQ(record->entry.trees.size(), 5u);
        EXPECT_EQ(record->entry.trees.back().path, folder.string());
        EXPECT_EQ(record->roots[0], record->entry.trees[2].identity);

        // While the launch holds the gate the cleanup can't sweep.
        EXPECT_EQ(lock_run_gate_exclusive(launch.data).error().kind, RecordError::Kind::Locked);
    }
    auto gate = lock_run_gate_exclusive(launch.data);
    ASSERT_TRUE(gate);
    EXPECT_EQ(sweep_run_records(*gate).value(), 1u);
    // A cleanup holding the gate turns a launch away.
    auto refused = launch.prepare();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, Kind::WouldBlock);
    EXPECT_EQ(refused.error().text, "The game's folders are being cleaned up by the launcher. Wait for it to finish, "
                                    "then start Varneth again.");
}

TEST(Holder, RefusesRecordsItCannotStandBehind) {
    Launch launch;
    std::vector<TreeRequest> sixteen;
    for (int i = 0; i < 16; ++i) {
        fs::create_directories(launch.game / std::to_string(i));
        sixteen.push_back({(launch.game / std::to_string(i)).string(), i == 0});
    }
    fs::create_directories(launch.game / "0");
    launch.temp.write(launch.game.lexically_relative(launch.temp.path()) / "0/.installed", "");
    auto fifteen = std::vector(sixteen.begin(), sixteen.end() - 1);
    fifteen.push_back({launch.home.string(), false});
    fifteen.erase(fifteen.begin() + 1);
    struct Case {
        char const* label;
        std::vector<TreeRequest> trees;
        std::array<fs::path, 2> roots;
        Kind kind;
        std::string text;  // the start of the failure, or "" for success
    };
    Case const cases[] = {
        {"fifteen trees", fifteen, {launch.game / "0", launch.home}, Kind::Other, ""},
        {"sixteen trees", sixteen, {launch.game / "0", launch.game / "1"}, Kind::InvalidInput, "a run needs"},
        {"no marker", {{launch.game.string(), false}}, {launch.game, launch.game}, Kind::InvalidInput, "a run needs"},
        {"a marker missing", {{launch.home.string(), true}}, {launch.home, launch.home}, Kind::NotFound,
         "open installation completion marker " + (launch.home / ".installed").string()},
        {"a root that is no tree", {{(launch.game / "0").string(), true}}, {launch.game / "0", launch.home},
         Kind::InvalidData, "invalid data"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.label);
        auto run = prepare_run_record(launch.data, c.trees, launch.game, c.roots);
        if (c.text.empty()) {
            ASSERT_TRUE(run) << run.error().text;
            EXPECT_EQ(run->entry.trees.size(), 16u);
            continue;
        }
        ASSERT_FALSE(run);
        EXPECT_EQ(run.error().kind, c.kind);
        EXPECT_TRUE(run.error().text.starts_with(c.text)) << run.error().text;
    }
    // Only the successful record stays; failed ones leave no folder behind.
    std::size_t records = 0;
    for ([[maybe_unused]] auto const& entry : fs::directory_iterator(launch.data / "run-records")) {
        ++records;
    }
    EXPECT_EQ(records, 1u);
}

TEST(Holder, GameEntryTrees) {
    testing::TempRoot temp;
    auto base = fs::canonical(temp.path());
    auto data = base / "data";
    for (auto folder : {"versions/v1", "native/m/target/release", ".trash-x/v2", "res", "game", "home"}) {
        fs::create_directories(data / folder);
    }
    fs::create_directories(base / "outside");
    auto resources = [](std::string value) {
        return GameOption{.kind = GameOption::Kind::Valued, .text = "--resources", .value = std::move(value)};
    };
    std::array<fs::path, 2> roots{data / "game", data / "home"};
    struct Case {
        char const* label;
        fs::path program;
        std::vector<GameOption> options;
        std::vector<TreeRequest> trees;  // empty: the failure below
        std::string failure{};
    };
    auto s = [&](char const* relative) { return (data / relative).string(); };
    Case const cases[] = {
        {"an installed build", data / "versions/v1/game", {},
         {{s("versions/v1"), true}, {s("versions"), false}, {s("game"), false}, {s("home"), false}}},
        {"a build from source", data / "native/m/target/release/game", {},
         {{s("native/m/target/release"), false},
          {s("native/m/target"), false},
          {s("native/m"), false},
          {s("native"), false},
          {s("game"), false},
          {s("home"), false}}},
        {"resources in and out of the data folder", base / "outside/game",
         {resources("../res/missing/more"), resources("/tmp"), resources(s("game"))},
         {{(base / "outside").string(), true},
          {s("res/missing/more"), false},
          {s("game"), false},
          {s("res/missing"), false},
          {s("res"), false},
          {s("home"), false}}},
        {"a build on its way to the trash", data / ".trash-x/v2/game", {}, {}, "launcher cache is being removed"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.label);
        auto trees = game_entry_trees(c.program, data, data / "game", c.options, roots);
        if (c.trees.empty()) {
            ASSERT_FALSE(trees);
            EXPECT_EQ(trees.error().kind, Kind::Other);
            EXPECT_EQ(trees.error().text, c.failure);
            continue;
        }
        ASSERT_TRUE(trees) << trees.error().text;
        EXPECT_EQ(*trees, c.trees);
    }
}

std::vector<std::string> report_lines(fs::path const& file) {
    std::vector<std::string> lines;
    std::string text = base::read_whole_file(file).value_or("");
    for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
        lines.push_back(text.substr(at, end - at));
    }
    return lines;
}

// Waits for a killed holder to be reaped (by the start itself or by its reaper).
bool reaped(pid_t pid) {
    for (int i = 0; i < 1000; ++i) {
        if (::kill(pid, 0) != 0 && errno == ESRCH) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(Holder, HandsTheRunToAHolderOrKillsIt) {
    struct Case {
        char const* mode;
        std::chrono::milliseconds deadline;
        Kind kind;
        std::string text;  // "" for a hand-off that succeeds
    };
    Case const cases[] = {
        {"hand-off", std::chrono::seconds(20), Kind::Other, ""},
        {"commit-first", std::chrono::seconds(20), Kind::InvalidData, "invalid data"},
        {"oversized", std::chrono::seconds(20), Kind::InvalidData, "invalid data"},
        {"wrong-key", std::chrono::seconds(20), Kind::PermissionDenied, "permission denied"},
        {"first-byte-2", std::chrono::seconds(20), Kind::PermissionDenied, "permission denied"},
        {"silent", std::chrono::seconds(2), Kind::TimedOut, "timed out"},
        // The game folder replaced between preparing the record and the reply.
        {"replace-tree", std::chrono::seconds(20), Kind::InvalidData, "invalid data"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.mode);
        Launch launch;
        auto run = launch.prepare();
        ASSERT_TRUE(run) << run.error().text;
        auto address = private_control_directory().value();
        auto report = launch.temp.path() / "report";
        auto environment = base::current_environment();
        environment.push_back(std::string("STAND_IN_HOLDER_MODE=") + c.mode);
        environment.push_back("STAND_IN_HOLDER_REPORT=" + report.string());
        environment.push_back("STAND_IN_HOLDER_REPLACE=" + launch.game.string());
        base::ChildSpec holder{.program = launch.program, .args = {"--width", "800"}, .env = environment,
                               .cwd = launch.game};
        ProgramSpec program{.executable = launch.program.string(),
                            .arguments = {"--width", "800"},
                            .environment = {{"A", "1"}},
                            .directory = launch.game.string(),
                            .raw_windows = std::nullopt};
        auto started = start_with_holder(holder, address, *run, program,
                                         std::chrono::steady_clock::now() + c.deadline);
        EXPECT_FALSE(fs::exists(address.directory));
        if (c.text.empty()) {
            ASSERT_TRUE(started) << started.error().text;
            auto* child = std::get_if<base::Child>(&*started);
            ASSERT_TRUE(child);
            // The holder notes the commit after the launcher has let go of it.
            EXPECT_TRUE(child->wait().value().succeeded());
            auto lines = report_lines(report);
            ASSERT_EQ(lines.size(), 3u);
            EXPECT_EQ(lines[1], holder_hello_json(run->entry, program, run->record));
            EXPECT_EQ(lines[2], "committed");
            continue;
        }
        ASSERT_FALSE(started);
        auto lines = report_lines(report);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(started.error().kind, c.kind);
        EXPECT_EQ(started.error().text, c.text);
        EXPECT_TRUE(reaped(std::stoi(lines[0])));
    }
}

TEST(Holder, AProgramWithoutTheMarkGetsNoHolderVariable) {
    Launch launch;
    auto run = launch.prepare();
    ASSERT_TRUE(run);
    auto plain = launch.temp.write("plain", "#!/bin/sh\n");
    ProgramSpec program{.executable = plain.string(),
                        .arguments = {"-v"},
                        .environment = {{"VARNETH_RUNTIME_HOLDER", "{}"}, {"B", "2"}, {"VARNETH_RUNTIME_ENTRY", "x"}},
                        .directory = "/w",
                        .raw_windows = std::nullopt};
    auto started = start_with_holder({.program = plain}, private_control_directory().value(), *run, program,
                                     std::chrono::steady_clock::now() + std::chrono::seconds(10));
    ASSERT_TRUE(started) << started.error().text;
    auto* command = std::get_if<base::ChildSpec>(&*started);
    ASSERT_TRUE(command);
    EXPECT_EQ(command->program, plain);
    EXPECT_EQ(command->args, std::vector<std::string>{"-v"});
    EXPECT_EQ(command->env, std::vector<std::string>{"B=2"});
    EXPECT_EQ(command->cwd, fs::path("/w"));

    program.raw_windows = "game.exe";
    EXPECT_EQ(plain_program_command(program).error().kind, Kind::Unsupported);
}

}  // namespace
}  // namespace varneth::mod_package::holder
