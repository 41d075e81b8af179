// The launch plan of a Minecraft: Java Edition instance whose files are all present:
// a version of 100 library jars, a 3 MiB natives jar, a loader profile over it and a
// virtual asset index of 4,000 objects. It times `prepare_java_launch` up to the
// finished command (java is not started; the player is fixed) cold, with no asset
// layout and no natives yet, 5 times, and warm 20 times, and prints the medians, the
// maximum and each step's share. Beside them, floors timed in the same run: for the
// cold plan `cp -r` of the asset objects and `unzip` of the natives jar, in rounds
// alternating with the cold plans; for the warm one the same documents read and
// parsed, the natives jar's entries listed, and every class-path jar and asset
// destination lstat'ed.
//
//   java_launch [FOLDER]   builds the game data folder in FOLDER (default: a fresh
//                          folder under /tmp) and prints the figures
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/core.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "archives/zip_archive.hpp"
#include "archives/zip_writer.hpp"
#include "base/digest.hpp"
#include "base/files.hpp"
#include "base/json_record.hpp"
#include "base/process.hpp"
#include "game/java/game_assets.hpp"
#include "game/java/libraries.hpp"
#include "game/java/version_document.hpp"
#include "runs/launch/java_instance.hpp"

namespace {

namespace fs = std::filesystem;
using namespace varneth;
using Json = nlohmann::ordered_json;
using Clock = std::chrono::steady_clock;

// Counts the plain library jars only. The natives jar and the eight loader libraries come on top,
// 109 in all, which is why the printed figure adds 9.
constexpr int k_libraries = 100;
constexpr int k_objects = 4000;
constexpr int k_cold_runs = 5;
constexpr int k_warm_runs = 20;
constexpr char const* k_version = "1.21";
// Used as the profile's folder, its document name and its `id`, and returned by the
// `ensure_loader` stub, so all four stay in step.
constexpr char const* k_profile = "fabric-loader-0.16.0-1.21";

// Ends the process on an error, so the code after a call can rely on the step having worked.
void must(Result<void> const& done, std::string_view what) {
    if (!done) {
        fmt::print(stderr, "{}: {}\n", what, done.error());
        std::exit(1);
    }
}

void write(fs::path const& path, std::string const& bytes) {
    must(base::create_folders(path.parent_path()), path.parent_path().string());
    must(base::write_file_atomic(path, bytes), path.string());
}

// Random bytes hardly compress, so the three libraries of 1 << 20 bytes keep the natives jar at
// about 3 MiB, whether or not the writer deflates them.
std::string random_bytes(std::mt19937_64& random, std::size_t size) {
    std::string bytes(size, '\0');
    for (auto& byte : bytes) {
        byte = static_cast<char>(random() & 0xFF);
    }
    return bytes;
}

// Writes a 1 KiB filler jar and returns the library entry that points to it. For artifact `lib0`
// in `com/example` the path is com/example/lib0/1.0/lib0-1.0.jar, used both on disk and in the
// entry.
Json library(std::string const& group, std::string const& artifact, fs::path const& game) {
    std::string path = group + "/" + artifact + "/1.0/" + artifact + "-1.0.jar";
    write(game / "libraries" / path, std::string(1024, 'j'));
    return Json{{"name", group + ":" + artifact + ":1.0"}, {"downloads", {{"artifact", {{"path", path}}}}}};
}

// The game data folder with everything present, the markers included.
void build_game_data(fs::path const& game, fs::path const& jdk) {
    // The fixed seed gives the same bytes on every run, and so the same asset hashes and paths,
    // which keeps figures from different runs comparable.
    std::mt19937_64 random(18);
    Json libraries = Json::array();
    for (int i = 0; i < k_libraries; ++i) {
        libraries.push_back(library("com/example", fmt::format("lib{}", i), game));
    }
    auto writer = archives::ZipWriter::create();
    if (!writer) {
        fmt::print(stderr, "{}\n", writer.error());
        std::exit(1);
    }
    // Gives the `META-INF/` exclude rule of the library entry below something to leave out.
    must((*writer)->add("META-INF/MANIFEST.MF", "Manifest-Version: 1.0\n"), "natives jar");
    for (int i = 0; i < 3; ++i) {
        must((*writer)->add(fmt::format("liblwjgl{}.so", i), random_bytes(random, 1 << 20)), "natives jar");
    }
    auto natives_jar = (*writer)->finish();
    std::string natives_path = "org/lwjgl/lwjgl-platform/2.9.4/lwjgl-platform-2.9.4-natives-linux.jar";
    write(game / "libraries" / natives_path, natives_jar.value());
    // This entry has only `classifiers` and no `artifact`, so `floor_once` passes over it when it
    // collects class-path jars.
    libraries.push_back(Json{{"name", "org.lwjgl:lwjgl-platform:2.9.4"},
                             {"natives", {{"linux", "natives-linux"}}},
                             {"extract", {{"exclude", {"META-INF/"}}}},
                             {"downloads", {{"classifiers", {{"natives-linux", {{"path", natives_path}}}}}}}});

    Json objects = Json::object();
    for (int i = 0; i < k_objects; ++i) {
        // Sizes cycle from 64 to 511 bytes: object 447 gets 511 and object 448 starts again at 64.
        std::string bytes = random_bytes(random, 64 + (i % 448));
        std::string hash = base::digest_hex(base::DigestKind::Sha1, bytes);
        // Objects are stored by content: the first two hex digits of the SHA-1 name the folder,
        // the whole hash the file.
        write(game / "assets/objects" / hash.substr(0, 2) / hash, bytes);
        // The index maps readable names to hashes. `i % 40` spreads the 4,000 names over 40
        // folders of 100 files each.
        objects[fmt::format("minecraft/sounds/bench/{}/{}.ogg", i % 40, i)] = Json{{"hash", hash}, {"size", bytes.size()}};
    }
    // `virtual` asks for the objects to be laid out under their readable names as well. That
    // layout under assets/virtual/bench is what the cold rounds delete and `floor_once` looks up.
    write(game / "assets/indexes/bench.json", Json{{"virtual", true}, {"objects", objects}}.dump());

    // The arguments mix plain strings, `${...}` placeholders and entries guarded by rules on a
    // feature or an operating system, so the timed plan has rules to evaluate and values to fill
    // in.
    Json version{{"id", k_version},
                 {"type", "release"},
                 {"mainClass", "net.minecraft.client.main.Main"},
                 {"assetIndex", {{"id", "bench"}}},
                 {"assets", "bench"},
                 {"javaVersion", {{"component", "java-runtime-delta"}, {"majorVersion", 21}}},
                 {"arguments",
                  {{"game",
                    {"--username", "${auth_player_name}", "--version", "${version_name}", "--gameDir",
                     "${game_directory}", "--assetsDir", "${assets_root}", "--assetIndex", "${assets_index_name}",
                     "--uuid", "${auth_uuid}", "--accessToken", "${auth_access_token}",
                     Json{{"rules", {{{"action", "allow"}, {"features", {{"has_custom_resolution", true}}}}}},
                          {"value", {"--width", "${resolution_width}", "--height", "${resolution_height}"}}}}},
                   {"jvm",
                    {Json{{"rules", {{{"action", "allow"}, {"os", {{"name", "osx"}}}}}}, {"value", "-XstartOnFirstThread"}},
                     "-Djava.library.path=${natives_directory}", "-cp", "${classpath}"}}}},
                 {"libraries", libraries}};
    write(game / "versions" / k_version / (std::string(k_version) + ".json"), version.dump());
    write(game / "versions" / k_version / (std::string(k_version) + ".jar"), std::string(4096, 'c'));
    write(game / "versions" / k_version / ".downloaded", "");

    Json loader_libraries = Json::array();
    for (int i = 0; i < 8; ++i) {
        loader_libraries.push_back(library("net/fabricmc", fmt::format("fabric{}", i), game));
    }
    Json profile{{"id", k_profile},
                 {"inheritsFrom", k_version},
                 {"mainClass", "net.fabricmc.loader.impl.launch.knot.KnotClient"},
                 {"arguments", {{"game", Json::array()}, {"jvm", {"-DFabricMcEmu= net.minecraft.client.main.Main "}}}},
                 {"libraries", loader_libraries}};
    // The profile gets a document and a marker but no jar of its own; `inheritsFrom` names the
    // version that has one.
    write(game / "versions" / k_profile / (std::string(k_profile) + ".json"), profile.dump());
    write(game / "versions" / k_profile / ".downloaded", "");

    write(jdk / "release", "JAVA_VERSION=\"21.0.5\"\n");
    write(jdk / "bin/java", "#!/bin/sh\n");
    ::chmod((jdk / "bin/java").c_str(), 0755);
}

double milliseconds(Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

// Takes a copy, so sorting leaves the caller's list in run order. Five cold runs give values[2];
// twenty warm ones give the mean of values[9] and values[10]. The list must not be empty.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    auto middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

template <class F>
double timed(F&& work) {
    auto start = Clock::now();
    work();
    return milliseconds(Clock::now() - start);
}

Json read_document(fs::path const& game, std::string const& id) {
    // Reads at most 64 MiB, the same limit as for the asset index in `floor_once`.
    auto text = base::read_whole_file(game / "versions" / id / (id + ".json"), 64ull << 20).value();
    return base::parse_json(text).value();
}

// What any launcher must do at least: read and parse the documents and the index,
// list the natives jar, and lstat every class-path jar and asset destination.
double floor_once(fs::path const& game) {
    return timed([&] {
        auto base_document = read_document(game, k_version);
        auto profile = read_document(game, k_profile);
        auto index_text = base::read_whole_file(game / "assets/indexes/bench.json", 64ull << 20).value();
        auto index = base::parse_json(index_text).value();
        auto natives = archives::ZipArchive::open(
            game / "libraries/org/lwjgl/lwjgl-platform/2.9.4/lwjgl-platform-2.9.4-natives-linux.jar");
        // `seen` adds up the entries listed and the paths found, so the results of the listing and
        // of each lstat are used.
        std::size_t seen = natives ? (*natives)->size() : 0;
        struct stat status {};
        for (auto const* document : {&base_document, &profile}) {
            for (auto const& entry : (*document)["libraries"]) {
                if (entry.contains("downloads") && entry["downloads"].contains("artifact")) {
                    auto path = game / "libraries" / entry["downloads"]["artifact"]["path"].get<std::string>();
                    seen += ::lstat(path.c_str(), &status) == 0;
                }
            }
        }
        // The destinations exist only after a plan has laid the assets out, so `main` times this
        // floor after the warm plans. A missing path just adds 0.
        for (auto const& [name, object] : index["objects"].items()) {
            auto path = game / "assets/virtual/bench" / name;
            seen += ::lstat(path.c_str(), &status) == 0;
        }
        // A total of zero means neither jar entries nor files were found, so the time would stand
        // for no real work.
        if (seen == 0) {
            std::abort();
        }
    });
}

// A path that doesn't exist is no error for remove_all, so the first cold round can clear folders
// that were never made.
void remove_tree(fs::path const& path) {
    std::error_code error;
    fs::remove_all(path, error);
    if (error) {
        fmt::print(stderr, "{}: {}\n", path.string(), error.message());
        std::exit(1);
    }
}

// What any launcher must do at least for a first plan: copy the asset objects and unpack
// the natives jar, with the system's own tools.
double cold_floor_once(fs::path const& game, fs::path const& copies) {
    // Clearing and recreating the folder happens before the clock starts. It also matters to `cp
    // -r`: if `objects` were already there, the copy would land inside it as objects/objects.
    remove_tree(copies);
    must(base::create_folders(copies), copies.string());
    auto tool = [&](std::string program, std::vector<std::string> args) {
        auto done = base::run_capture({.program = std::move(program), .args = std::move(args),
                                       .stdout_ = base::Stdio::Pipe, .stderr_ = base::Stdio::Pipe});
        // Covers both a tool that couldn't be run and one that ended with an error, since the time
        // of a failed copy would make a false floor.
        if (!done || !done->status.succeeded()) {
            fmt::print(stderr, "cold floor: {}\n", done ? done->stderr_text : done.error());
            std::exit(1);
        }
    };
    return timed([&] {
        tool("cp", {"-r", (game / "assets/objects").string(), (copies / "objects").string()});
        tool("unzip", {"-q", "-o",
                       (game / "libraries/org/lwjgl/lwjgl-platform/2.9.4/lwjgl-platform-2.9.4-natives-linux.jar").string(),
                       "-x", "META-INF/*", "-d", (copies / "natives").string()});
    });
}

}  // namespace

int main(int argc, char** argv) {
    fs::path root = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / fmt::format("java-launch-bench-{}", ::getpid());
    fs::path game = root / "minecraft";
    fs::path jdk = root / "jdk";
    build_game_data(game, jdk);

    launch::JavaLaunchServices services;
    // A fixed player, so no sign-in takes part in the timing.
    services.session = [] {
        return Result<java::SignedInPlayer>(
            java::SignedInPlayer{"Bench", "00000000000000000000000000000000", "bench-token", std::nullopt});
    };
    // This service, `fetch_again` and `install_java` only return errors. A plan that needs one of
    // them fails and ends the bench instead of timing a download.
    services.download_version = [](std::string const&, fs::path const&, java::InstallProgress const&) -> Result<bool> {
        return fail("the bench has every file; nothing is downloaded");
    };
    services.fetch_again = [](std::vector<downloads::Artifact> const&, java::InstallProgress const&) -> Result<void> {
        return fail("the bench has every file in place; nothing is fetched again");
    };
    services.system_javas = [&] { return std::vector<minecraft::JavaInstall>{{jdk, "21.0.5", 21, true}}; };
    services.install_java = [](minecraft::JavaRequirement const&, java::InstallProgress const&) -> Result<minecraft::JavaInstall> {
        return fail("the bench has its Java");
    };
    // Names the profile already on disk and installs nothing, so the loader's installation isn't
    // part of the figures.
    services.ensure_loader = [](instances::Loader const&, std::string const&, fs::path const&, fs::path const&,
                                java::InstallProgress const&) -> Result<std::string> { return std::string(k_profile); };

    instances::Instance instance{.id = "bench", .kind = instances::InstanceKind::Folder, .name = "Bench"};
    instance.home = root / "instances/bench";
    instance.java = instances::JavaGame{.minecraft = k_version};
    // The version has to match the one inside `k_profile`, as the stub above returns that profile
    // whatever loader it is asked for.
    instance.java->loader = instances::Loader{.kind = instances::LoaderKind::Fabric, .version = "0.16.0"};
    instance.java->window = std::pair<std::uint32_t, std::uint32_t>{1280, 720};
    auto quiet = [](std::string const&) {};

    // Shared by the cold and warm runs. It exits on an error, so each time recorded belongs to a
    // finished command.
    auto plan = [&] {
        auto command = launch::prepare_java_launch(instance, std::nullopt, game, services, quiet);
        if (!command) {
            fmt::print(stderr, "launch plan: {}\n", command.error());
            std::exit(1);
        }
    };
    // Cold: the plan with no asset layout and no natives yet, in rounds with its floor.
    std::vector<double> colds;
    std::vector<double> cold_floors;
    // Both folders are removed outside the timed part. Each plan is followed at once by its floor,
    // so a change in machine load tends to reach both. The last round leaves its layout and
    // natives in place, and the warm runs depend on that.
    for (int run = 0; run < k_cold_runs; ++run) {
        remove_tree(game / "assets/virtual");
        remove_tree(game / "natives");
        colds.push_back(timed(plan));
        cold_floors.push_back(cold_floor_once(game, root / "cold-floor"));
    }
    remove_tree(root / "cold-floor");
    std::vector<double> warm;
    for (int run = 0; run < k_warm_runs; ++run) {
        warm.push_back(timed(plan));
    }

    // Each step of the plan on its own, warm, for its share of the whole.
    auto resolved = java::resolve_version_document(read_document(game, k_profile), game).value();
    // Lies inside the folder the cold rounds clear, so the natives step works on the tree the
    // plans use.
    fs::path natives = game / "natives" / k_version;
    struct Step {
        char const* name;
        std::function<void()> work;
        std::vector<double> times;
    } steps[] = {
        {"documents read and resolved",
         [&] {
             auto base_document = read_document(game, k_version);
             (void)java::resolve_version_document(base_document, game);
             (void)java::resolve_version_document(read_document(game, k_profile), game);
         },
         {}},
        {"class path", [&] { (void)java::classpath_entries(resolved, game, java::k_launch_os); }, {}},
        {"natives", [&] { (void)java::extract_natives(resolved, game, java::k_launch_os, natives); }, {}},
        {"assets", [&] { (void)java::prepare_game_assets(resolved, game, instance.home); }, {}},
    };
    // Runs each step 20 times in a row, after the plans, so the steps are measured warm as well.
    // The work functions refer to locals of `main` and must run while those are alive.
    for (auto& step : steps) {
        for (int run = 0; run < k_warm_runs; ++run) {
            step.times.push_back(timed(step.work));
        }
    }
    std::vector<double> floors;
    for (int run = 0; run < k_warm_runs; ++run) {
        floors.push_back(floor_once(game));
    }

    double warm_median = median(warm);
    double floor_median = median(floors);
    fmt::print("java launch plan: {} libraries, 3 MiB natives jar, loader profile, {} virtual assets\n", k_libraries + 9,
               k_objects);
    double cold_median = median(colds);
    double cold_floor_median = median(cold_floors);
    fmt::print("  cold median    {:8.2f} ms   (max {:.2f} ms over {} runs)\n", cold_median,
               *std::max_element(colds.begin(), colds.end()), k_cold_runs);
    fmt::print("  cold floor     {:8.2f} ms   (cp -r of the asset objects, unzip of the natives jar)\n",
               cold_floor_median);
    fmt::print("  cold / floor   {:8.2f} x    (target 1.2 x or less)\n", cold_median / cold_floor_median);
    fmt::print("  warm median    {:8.2f} ms   (max {:.2f} ms over {} runs; target under 100 ms)\n", warm_median,
               *std::max_element(warm.begin(), warm.end()), k_warm_runs);
    // Each share is the step's median over the whole plan's: 2 ms of a 10 ms plan prints as 20 %.
    double accounted = 0;
    for (auto const& step : steps) {
        double step_median = median(step.times);
        accounted += step_median;
        fmt::print("    {:<28} {:8.2f} ms  {:5.1f} %\n", step.name, step_median, 100 * step_median / warm_median);
    }
    // The medians come from separate runs, so their sum can exceed the plan's. Steps adding up to
    // 10.4 ms against a plan of 10 ms would leave -0.4, which is shown as 0.
    double rest = std::max(0.0, warm_median - accounted);
    fmt::print("    {:<28} {:8.2f} ms  {:5.1f} %\n", "Java choice, command, rest", rest, 100 * rest / warm_median);
    fmt::print("  floor median   {:8.2f} ms   (documents parsed, natives listed, every jar and asset lstat'ed)\n",
               floor_median);
    // The ratios stand beside their targets for the reader only; the program returns 0 even when a
    // target is missed.
    fmt::print("  warm / floor   {:8.2f} x    (target 1.2 x or less)\n", warm_median / floor_median);
    // Only the default temporary folder is removed; one named on the command line stays. An error
    // here is ignored because the figures are already printed.
    if (argc <= 1) {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    return 0;
}
