/*
 * Makes an installed version ready to run: it settles the Minecraft files, a Java home and the
 * server jar, then prepares the version inside this process or through a separate program.
 * plan_preparation gathers these inputs and picks the road, prepare_version follows it, and
 * prepare_installed_version adds the sounds and checks the outcome. The pin read from the
 * version's stored research lock decides which Minecraft files are wanted. Failures travel upwards
 * as texts, some of which start with a bullet so that they can be appended to a longer message.
 * Versions share the folders under the launcher's home and the process-wide phase and
 * incomplete-files flags kept in `versions`.
 */
#include "game/preparation/preparation.hpp"

#include <fmt/format.h>

#include <atomic>

#include <nlohmann/json.hpp>

#include "game/java/client_search.hpp"
#include "game/versions/installed_versions.hpp"
#include "game/versions/prepared_data.hpp"
#include "game/versions/prepared_groups.hpp"
#include "game/versions/sounds_copy.hpp"
#include "base/env.hpp"
#include "base/process.hpp"
#include "base/relative_path.hpp"
#include "services/data_location/paths.hpp"
#include "services/endpoints/endpoints.hpp"
#include "services/downloads/context.hpp"
#include "services/downloads/jobs.hpp"
#include "services/downloads/version_files.hpp"
#include "services/i18n/i18n.hpp"
#include "game/minecraft/java_runtime.hpp"
#include "prepare/driver.hpp"
#include "prepare/exporters.hpp"
#include "prepare/facts.hpp"
#include "prepare/files.hpp"
#include "prepare/java.hpp"
#include "prepare/libraries.hpp"
#include "prepare/prepared_record.hpp"
#include "prepare/research_lock.hpp"
#include "services/settings/settings_file.hpp"

namespace varneth::preparation {

namespace {

using nlohmann::ordered_json;

// The line feed belongs to the mark, so a bullet can be appended straight to a message.
// find_java_home spells the same characters out in its own texts; both must stay alike for
// from_first_bullet_line to find them.
constexpr std::string_view k_bullet = "\n  • ";

// Lets a bullet stand as a message of its own: "\n  • No network" becomes "No network". Only a
// bullet at the very start goes; later ones stay.
std::string without_bullet(std::string text) {
    if (text.starts_with(k_bullet)) {
        text.erase(0, k_bullet.size());
    }
    return text;
}

}  // namespace

// Keeps the bullet itself with its line feed: "No Java\n  • Install it" gives "\n  • Install it".
// A text without a bullet gives an empty string.
std::string from_first_bullet_line(std::string_view failure) {
    auto at = failure.find(k_bullet);
    return at == std::string_view::npos ? std::string() : std::string(failure.substr(at));
}

namespace {

// The version's research lock as stored; nothing when it cannot be read.
std::optional<prepare::pyjson::Value> read_stored_lock(fs::path const& version_folder) {
    // The reason for a failed read is dropped here, so callers can only tell that there is no
    // lock.
    auto document = prepare::read_lock_document(version_folder);
    if (!document) {
        return std::nullopt;
    }
    return std::move(*document);
}

// The download pin of a stored lock: the "version", "client_sha1" and "manifest_sha1"
// texts of "minecraft" are required, "accepted_manifest_sha1" may add more digests.
std::optional<downloads::MinecraftPin> pin_client_sha1(std::optional<prepare::pyjson::Value> const& lock) {
    if (!lock) {
        return std::nullopt;
    }
    auto version = prepare::stored_pin(*lock, "version");
    auto client = prepare::stored_pin(*lock, "client_sha1");
    auto manifest = prepare::stored_pin(*lock, "manifest_sha1");
    if (!version || !client || !manifest) {
        return std::nullopt;
    }
    // The required digest comes first and the accepted ones follow in stored order: manifest m
    // with accepted a and b gives {m, a, b}. Without accepted digests the list holds m alone.
    downloads::MinecraftPin pin{std::move(*version), std::move(*client), {std::move(*manifest)}};
    for (auto& digest : prepare::stored_pin_list(*lock, "accepted_manifest_sha1")) {
        pin.manifest_sha1s.push_back(std::move(digest));
    }
    return pin;
}

// A folder to search, with the words that name it to the player in the list of places looked in.
struct GameSource {
    std::string name;
    fs::path folder;
};

// The caller's folder, the own download, then the other launchers' game folders;
// each folder once.
std::vector<GameSource> game_sources(std::optional<fs::path> const& caller) {
    std::vector<GameSource> sources;
    // Paths are compared as written, without looking at the disk, and the first name wins: if the
    // caller chose the own download folder, it is listed as "the folder chosen".
    auto add = [&](std::string name, fs::path folder) {
        for (auto const& source : sources) {
            if (source.folder == folder) {
                return;
            }
        }
        sources.push_back({std::move(name), std::move(folder)});
    };
    if (caller) {
        add("the folder chosen", *caller);
    }
    add("Varneth's own download", own_download_folder());
    for (auto const& other : prepare::default_game_folders(data_location::xdg_data_home())) {
        add(std::string(other.label), other.folder);
    }
    return sources;
}

// The outcome of locate_minecraft_files. At most one of `found` and `message` is set; when neither
// is, the client was not found and `missing_report` is filled.
struct GameSearch {
    std::optional<fs::path> found;
    // Why the found files could not be gathered into one folder (a link or copy
    // that failed); the search ends with it.
    std::optional<std::string> message;
    // Ends without a line feed, because the download failure appended to it brings its own with
    // its bullet.
    std::string missing_report;
    // Set when the search names a first problem; it makes incomplete_files_message speak of
    // incomplete files instead of listing the folders.
    std::optional<fs::path> missing_file;
};

// The caller's folder (and the launcher folders around it) first, then every other
// candidate, through the user's own files: a found client is used where it lies when
// its folder has the standard layout, else gathered into `linked` by links.
GameSearch locate_minecraft_files(std::optional<fs::path> const& caller, downloads::MinecraftPin const& pin,
                                  std::vector<GameSource> const& candidates, fs::path const& linked,
                                  std::optional<fs::path> const& research, LineSink const& sink) {
    GameSearch search;
    std::vector<java::LauncherFolder> others;
    // The caller's folder is handed over separately as the first argument below, so it is left out
    // of the others.
    for (auto const& source : candidates) {
        if (!caller || source.folder != *caller) {
            others.push_back({source.name, source.folder});
        }
    }
    // Without a chosen folder an empty path takes its place.
    auto linked_files =
        java::link_minecraft_files(caller.value_or(fs::path{}), pin, others, linked, research,
                                   endpoints::endpoint(endpoints::Endpoint::MojangMetadata), downloads::fetch_url,
                                   [&](std::string const& line) { sink(line); });
    if (!linked_files) {
        search.message = linked_files.error();
        return search;
    }
    if (auto const* folder = std::get_if<fs::path>(&*linked_files)) {
        search.found = *folder;
        return search;
    }
    search.missing_file = std::get<java::ClientNotFound>(*linked_files).first_problem;
    search.missing_report = fmt::format("Minecraft {} was not found. Varneth looked in:", pin.version);
    std::string places;
    // Lists the folders that exist, and the caller's folder even when it doesn't, so that a
    // mistyped path shows up in the report. With the error code, a folder that can't be examined
    // counts as absent instead of throwing.
    for (auto const& source : candidates) {
        std::error_code error;
        if ((caller && source.folder == *caller) || fs::is_directory(source.folder, error)) {
            places += fmt::format("\n  {} ({})", source.name, source.folder.string());
        }
    }
    // Where none of the folders exists, each was still looked at: naming them all tells
    // the player where a launcher would have kept the game.
    if (places.empty()) {
        for (auto const& source : candidates) places += fmt::format("\n  {} ({})", source.name, source.folder.string());
    }
    search.missing_report += places;
    // What the player can do about it, before the download's own failure follows.
    search.missing_report += fmt::format(
        "\nPlay Minecraft {} once in the launcher you play it with, so that it downloads the game's files, then "
        "try again.\nOr name the folder that launcher keeps the game in: the minecraft-dir setting, or --minecraft "
        "with the prepare command.",
        pin.version);
    return search;
}

// The plan's failure when the game was neither found nor downloaded.
std::string incomplete_files_message(GameSearch const& search, std::string_view version,
                                     std::string const& download_failure) {
    // The download's failure starts with a bullet, so from_first_bullet_line keeps it whole and
    // the player reads both the missing file and why fetching it failed.
    if (search.missing_file) {
        versions::set_prepare_files_incomplete(true);
        return i18n::tr_with("Your Minecraft {version} files are incomplete ({file} is missing).",
                             {{"version", version}, {"file", search.missing_file->string()}}) +
               " " + from_first_bullet_line(download_failure);
    }
    // No separator is needed: the failure's bullet opens a new line under the report.
    return search.missing_report + download_failure;
}

// Serves versions that are already prepared and need the game folder only for its assets. A failed
// search is therefore told in a line and never stops the plan. The fallback is the caller's
// folder, else the own download folder, and neither is checked for assets here.
fs::path settle_assets_folder(GameSearch const& search, std::optional<fs::path> const& caller,
                              std::string_view minecraft, LineSink const& sink) {
    if (search.found) {
        return *search.found;
    }
    if (search.message) {
        sink(fmt::format("Minecraft {}'s assets: {}", minecraft, *search.message));
        return caller.value_or(own_download_folder());
    }
    sink(fmt::format("Minecraft {}'s assets were not found in any launcher folder: the game will be silent and the "
                     "title screen plain",
                     minecraft));
    return caller.value_or(own_download_folder());
}

// The Java homes of Mojang's runtimes in the candidate folders, first seen first.
std::vector<fs::path> runtime_homes(std::vector<fs::path> const& folders) {
    std::vector<fs::path> homes;
    for (auto const& folder : folders) {
        for (auto& home : prepare::java::game_java_runtimes(folder / "runtime")) {
            // The same folder can come in twice, for instance as the chosen folder and as the game
            // found in it, so a home already listed is skipped. The linear search keeps the order
            // of the folders.
            if (std::find(homes.begin(), homes.end(), home) == homes.end()) {
                homes.push_back(std::move(home));
            }
        }
    }
    return homes;
}

// The computer's own installations come before the `hints`, runtimes that game launchers
// keep for themselves and may replace or drop at any update; with `Only`, the hints alone.
Result<prepare::java::Jdk> search_java(std::int64_t major, bool compiler, std::vector<fs::path> const& hints,
                                       prepare::java::JdkSearch::Hints order) {
    prepare::java::JdkSearch search;
    search.hints = order;
    // A caller that has to compile needs a full JDK; for the others a runtime is enough.
    return compiler ? prepare::java::find(major, hints, search) : prepare::java::find_runtime(major, hints, search);
}

// The computer's own Java, then the runtimes in the candidate folders, else Mojang's
// runtime component that the version JSON names, downloaded into the own folder.
Result<fs::path> find_java_home(std::int64_t major, bool compiler, std::vector<fs::path> const& folders,
                                fs::path const& version_json, LineSink const& sink) {
    auto jdk = search_java(major, compiler, runtime_homes(folders), prepare::java::JdkSearch::Hints::Last);
    if (jdk) {
        return jdk->home();
    }
    // Kept because the exits below return this text alone or with a bullet added, so the player
    // still learns what the first search missed.
    auto const& missed = jdk.error();
    // The runtime's component name stands in the version JSON under "javaVersion". Each level is
    // tested before it is indexed, because operator[] would add a missing key to an object and
    // throw for a string or number. Where the file or the name is missing there is nothing to
    // download, so the first search's failure stands.
    auto json = downloads::read_json_file(version_json);
    if (!json || !json->is_object() || !json->contains("javaVersion") || !(*json)["javaVersion"].is_object() ||
        !(*json)["javaVersion"].contains("component") || !(*json)["javaVersion"]["component"].is_string()) {
        return fail(missed);
    }
    auto component = (*json)["javaVersion"]["component"].get<std::string>();
    // Mojang's Linux runtimes are linked against glibc and can't start without its loader. Testing
    // for it first spares the player a download that could not run.
    fs::path const loader = "/lib64/ld-linux-x86-64.so.2";
    std::error_code error;
    if (!fs::exists(loader, error)) {
        return fail("{}\n  • Minecraft's own Java from Mojang needs glibc ({} is missing; on NixOS, enable "
                    "programs.nix-ld), so install compatible Java instead.",
                    missed, loader.string());
    }
    auto source = minecraft::standard_runtime_source();
    // An unavailable source becomes a failed installation, so both cases share the message below.
    Result<fs::path> installed = source ? minecraft::install_java_runtime(component, own_download_folder() / "runtime",
                                                                        sink, *source)
                                        : Result<fs::path>(fail(source.error()));
    if (!installed) {
        return fail("{}\n  • Varneth also tried to download Minecraft's own Java from Mojang, but: {}", missed,
                    installed.error());
    }
    auto home = prepare::java::java_home_in(*installed);
    if (!home) {
        return fail(missed);
    }
    // The downloaded runtime has to pass the same test for release and compiler as any other Java.
    // `Only` keeps the computer's installations, which have just failed that test, out of this
    // second search.
    auto found = search_java(major, compiler, {*home}, prepare::java::JdkSearch::Hints::Only);
    if (!found) {
        return fail(found.error());
    }
    return found->home();
}

// Takes the jar's address and SHA-1 from the version JSON in the game folder, so the game's files
// must be in place before this is called.
Result<void> fetch_server_jar(fs::path const& game_folder, std::string_view minecraft, fs::path const& target,
                              LineSink const& sink) {
    auto version_json = game_folder / "versions" / minecraft / fmt::format("{}.json", minecraft);
    auto json = TRY(downloads::read_json_file(version_json));
    // Points into `json`, which must stay alive and unchanged while the pointer is used. It stays
    // null when "downloads" or its "server" entry is missing.
    ordered_json const* server = nullptr;
    if (json.is_object() && json.contains("downloads") && json["downloads"].is_object() &&
        json["downloads"].contains("server")) {
        server = &json["downloads"]["server"];
    }
    if (server == nullptr || !server->is_object() || !server->contains("url") || !(*server)["url"].is_string()) {
        return fail("{} has no server download", version_json.string());
    }
    // The digest is required, since it is what ties the jar to this version JSON; the size is
    // optional.
    if (!server->contains("sha1") || !(*server)["sha1"].is_string()) {
        return fail("The server download has no SHA-1");
    }
    downloads::Artifact artifact{.size = std::nullopt,
                                 .url = (*server)["url"].get<std::string>(),
                                 .path = target,
                                 .sha1 = (*server)["sha1"].get<std::string>()};
    // Only a non-negative whole number counts: a "size" of "12" in quotes or of -1 leaves the size
    // unset and the download goes on without it.
    if (server->contains("size") && (*server)["size"].is_number_unsigned()) {
        artifact.size = (*server)["size"].get<std::uint64_t>();
    }
    sink(fmt::format("Checking and downloading the {} server jar from Mojang", minecraft));
    auto context = TRY(downloads::download_context());
    return downloads::download_artifact(context, artifact, downloads::download_cancel());
}

}  // namespace

// Shared by all versions. game_sources lists it among the candidates, so files downloaded for one
// version can be found again for another.
fs::path own_download_folder() {
    return data_location::launcher_home() / "minecraft";
}

// Returns the first name that can be started. "python3" is tried first, because plain "python" may
// be absent or mean Python 2.
std::optional<std::string> find_python() {
    for (auto const* name : {"python3", "python"}) {
        // The streams go to null so that the version line doesn't mix with the launcher's own
        // output.
        auto child = base::spawn({.program = name,
                                  .args = {"--version"},
                                  .stdin_ = base::Stdio::Null,
                                  .stdout_ = base::Stdio::Null,
                                  .stderr_ = base::Stdio::Null});
        if (child) {
            // Reaped only: the program started, and its exit status is not looked at.
            best_effort(child->wait());
            return std::string(name);
        }
    }
    return std::nullopt;
}

// Points a program at the chosen Java both ways it may look for one, through JAVA_HOME and through
// PATH.
void set_java_environment(leases::GameCommand& command, fs::path const& java_home) {
    command.set_env("JAVA_HOME", java_home.string());
    auto bin = (java_home / "bin").string();
    // PATH separates its entries with colons and can't escape one: /opt/a:b/bin would be read as
    // /opt/a and b/bin. For such a home only JAVA_HOME is set and PATH stays as inherited.
    if (bin.find(':') != std::string::npos) {
        return;
    }
    auto inherited = base::env_raw("PATH");
    // The chosen Java goes first so that it wins over another in PATH, as in
    // /opt/jdk/bin:/usr/bin.
    command.set_env("PATH", inherited ? bin + ":" + *inherited : bin);
}

Result<void> download_minecraft_from_mojang(downloads::MinecraftPin const& pin, fs::path const& game_folder,
                                           LineSink const& sink) {
    auto done = downloads::download_version_files(pin, game_folder, "linux", downloads::fetch_url,
                                                  downloads::download_cancel(), sink);
    if (!done) {
        // Starts with the bullet because this text is usually appended to the search's report;
        // plan_preparation strips it where it is the whole message.
        return fail("{}Minecraft {} could not be downloaded from Mojang: {}", k_bullet, pin.version, done.error());
    }
    return {};
}

// Each step feeds the next: the lock gives the pin and the Java release, the pin gives the game
// folder, and that folder's version JSON gives the Java component and the server jar. The version
// itself is not prepared here, but links and downloads may already be on disk when a later step
// fails.
Result<PreparationPlan> plan_preparation(std::string_view version, std::optional<fs::path> const& game_folder,
                                         bool download, LineSink const& sink) {
    versions::set_prepare_phase(0);
    // The folder must not be used before the check below has accepted the name.
    auto folder = versions::version_dir(version);
    // A name is one folder of the versions folder; anything else is no installed version.
    if (!base::is_single_folder_name(version) || !versions::has_installed_marker(version)) {
        return fail(i18n::tr_with("{version} is no longer on this computer.", {{"version", version}}));
    }
    // Clears what an earlier attempt left behind; incomplete_files_message sets it again if this
    // one finds files missing.
    versions::set_prepare_files_incomplete(false);
    auto minecraft = versions::version_minecraft(folder);
    // True means that only the assets and Java are still needed; false adds the libraries, the
    // server jar and the making of the artifacts.
    bool prepared = TRY(prepare::prepared_artifacts_current(folder));

    // Read once for the pin and then moved into research_lock_of, so `lock` must not be used after
    // that.
    auto lock = read_stored_lock(folder);
    auto pin = pin_client_sha1(lock);
    if (!pin) {
        return fail("The version's research-lock.json doesn't pin the Minecraft files");
    }
    // The Java release is the one the stored lock names, read strictly as the preparation
    // reads it (`prepared_artifacts_current` above has already refused a lock without one).
    auto major = TRY(prepare::research_lock_of(folder, std::move(*lock))).java_major;

    fs::path game;
    // A download asked for outright skips the search, even when another launcher has all the
    // files.
    if (download) {
        if (auto done = download_minecraft_from_mojang(*pin, own_download_folder(), sink); !done) {
            // Here the failure is the whole message, so it loses its bullet.
            return fail(without_bullet(done.error()));
        }
        game = own_download_folder();
    } else {
        // The research folder holds library copies already checked against the pins,
        // which count towards a complete game folder; a prepared version needs only
        // the assets, so its libraries are not looked at.
        std::optional<fs::path> research;
        if (!prepared) {
            if (auto research_lock = prepare::read_research_lock(folder)) {
                research = research_lock->local;
            }
        }
        auto search = locate_minecraft_files(game_folder, *pin, game_sources(game_folder),
                                             data_location::launcher_home() / "linked-minecraft", research, sink);
        // A prepared version gets a folder in any case. Otherwise a found folder is used, a failed
        // link or copy ends the plan with its message, and only a client that was not found leads
        // to a download.
        if (prepared) {
            game = settle_assets_folder(search, game_folder, minecraft, sink);
        } else if (search.found) {
            game = *search.found;
        } else if (search.message) {
            return fail(*search.message);
        } else {
            if (auto done = download_minecraft_from_mojang(*pin, own_download_folder(), sink); !done) {
                return fail(incomplete_files_message(search, pin->version, done.error()));
            }
            game = own_download_folder();
        }
    }

    // A version that brings its own program needs no Python; one without it is prepared by its
    // Python script.
    bool has_program = fs::is_regular_file(folder / "varneth-prepare");
    std::optional<std::string> python;
    if (!has_program) {
        // Looked for before Java, so a computer without Python is told so before a Java runtime is
        // downloaded for nothing.
        python = find_python();
        if (!python) {
            return fail("This version prepares with Python: Python 3.10 or newer is needed. Install it, or pick a "
                        "newer version.");
        }
    }

    // The order counts, since runtime_homes lists the runtimes of earlier folders first. Repeated
    // folders do no harm, because it drops homes it already has.
    std::vector<fs::path> candidates;
    if (game_folder) {
        candidates.push_back(*game_folder);
    }
    candidates.push_back(game);
    for (auto const& source : game_sources(std::nullopt)) {
        candidates.push_back(source.folder);
    }
    // The phase was 0 while the game's files were being settled; the search for Java begins the
    // next one.
    versions::set_prepare_phase(1);
    // Java with a compiler is asked for only when the version folder has no exporters available.
    bool compiler = !prepare::exporters::available(folder);
    // The version JSON is read from the folder just settled. If a prepared version fell back to a
    // folder without that file, Java can't be downloaded and must already be on the computer or in
    // a candidate folder.
    auto java_home = TRY(find_java_home(major, compiler, candidates,
                                        game / "versions" / minecraft / fmt::format("{}.json", minecraft), sink));

    // One jar for each Minecraft release, shared by the versions built on it. An already prepared
    // version doesn't use the path.
    auto server_jar = data_location::launcher_home() / "server-jars" / fmt::format("{}.jar", minecraft);
    if (!prepared) {
        TRY(fetch_server_jar(game, minecraft, server_jar, sink));
    }

    if (has_program) {
        // The built-in preparation replaces the version's own program only when both carry the
        // same source stamp. The length test keeps an empty or cut-off stamp from counting as a
        // match; with any doubt the version's program runs.
        auto stamp = prepare::prepare_source_stamp(folder / "crates/varneth-prepare");
        auto own = versions::builtin_preparation_stamp();
        if (stamp && stamp->size() == 64 && own && *stamp == *own) {
            // `server_jar` and `make_artifacts` go together: both are given for an unprepared
            // version and both withheld for a prepared one.
            BuiltInPreparation job{.version_folder = folder,
                                   .game_folder = game,
                                   .server_jar = prepared ? std::nullopt : std::optional<fs::path>(server_jar),
                                   .java_home = java_home,
                                   .overrides = {},
                                   .output = std::nullopt,
                                   .make_artifacts = !prepared};
            return PreparationPlan{.game_folder = game, .road = std::move(job)};
        }
    }
    leases::GameCommand command;
    if (has_program) {
        command.program = folder / "varneth-prepare";
        command.args = {"--root", folder.string()};
    } else {
        // Holds a value here, because the plan has already failed if neither the program nor
        // Python was there.
        command.program = *python;
        // "-u" turns off Python's output buffering, so progress lines arrive as they are written
        // even through a pipe. The script's path is relative and depends on the working folder set
        // below.
        command.args = {"-u", "tools/prepare_native_client.py"};
    }
    // The counterpart of `make_artifacts` and `server_jar` in the built-in job.
    if (!prepared) {
        command.args.insert(command.args.end(), {"--prepare", "--server-jar", server_jar.string()});
    }
    command.args.insert(command.args.end(), {"--minecraft-dir", game.string()});
    // The Python script is found only from here; the version's own program is also told its folder
    // through --root.
    command.cwd = folder;
    set_java_environment(command, java_home);
    return PreparationPlan{.game_folder = game, .road = RunProgram{std::move(command)}};
}

// Carries the plan's answers over into a request. `prism_dir` stays empty, since the game folder
// is already settled, and `java` is the program inside the home, not the home itself.
Result<void> run_builtin_prepare(BuiltInPreparation const& job, LineSink const& sink) {
    prepare::PrepareRequest request{.source_root = job.version_folder,
                                    .minecraft_dir = job.game_folder,
                                    .prism_dir = std::nullopt,
                                    .java = job.java_home / "bin/java",
                                    .overrides = job.overrides,
                                    .output = job.output,
                                    .import = job.make_artifacts,
                                    .server_jar = job.server_jar};
    prepare::DriverSetup setup;
    setup.services = prepare::built_services();
    TRY(prepare::prepare_without_progress(request, sink, setup));
    return {};
}

Result<fs::path> prepare_version(std::string_view name, std::optional<fs::path> const& game_folder, bool download,
                                 LineSink const& sink, ProgramRunner const& run_program) {
    auto plan = TRY(plan_preparation(name, game_folder, download, sink));
    // `run_program` is called only when the plan asks for a separate program; the built-in road
    // never touches it.
    if (auto const* builtin = std::get_if<BuiltInPreparation>(&plan.road)) {
        TRY(run_builtin_prepare(*builtin, sink));
    } else {
        TRY(run_program(std::get<RunProgram>(plan.road).command));
    }
    // Reached only when the chosen road succeeded, since a failure leaves through TRY. The status
    // remembered from before the run no longer fits the files and is dropped.
    versions::forget_prepared_status();
    versions::write_missing_bundle(versions::client_resources_dir(versions::version_dir(name)), name);
    // The caller needs the folder the plan settled on, for example to copy the sounds from it.
    return plan.game_folder;
}

Result<void> prepare_installed_version(std::string_view name, std::optional<fs::path> const& game_folder,
                                       bool download, PreparationLines const& lines, ProgramRunner const& run_program) {
    auto game = TRY(prepare_version(name, game_folder, download, lines.progress, run_program));
    // A sound copy that fails leaves the version prepared without its sounds: its last
    // line says so and the game runs silently, so neither `prepare` nor Play stops here.
    versions::copy_sounds(name, game, lines.notes);
    // A run that ended without failure is not taken as proof. The status is worked out anew, and
    // files that are still not ready turn the success into a failure.
    if (!versions::refresh_prepared_status(name)) {
        return fail(i18n::tr_with("The preparation of {version} ended, but its files are still not ready, so the "
                                  "game can't start.",
                                  {{"version", name}}));
    }
    return {};
}

bool pins_minecraft_files(std::string_view name) {
    // The name is tested first, so a text such as "../x" is never made into a path and read.
    return base::is_single_folder_name(name) && pin_client_sha1(read_stored_lock(versions::version_dir(name))).has_value();
}

namespace {
// Allows one attempt for the life of the process, whichever version needs it first, and whether or
// not it succeeds.
std::atomic<bool> s_missing_assets_downloaded{false};
}  // namespace

// Shares the prepared resources first, then goes through the installed versions one by one. A
// failed download is printed and doesn't stop the loop, and the returned list comes from the
// sharing step alone.
std::vector<versions::SharedPreparation> refresh_prepared_versions(MojangDownload const& download) {
    auto shared = versions::share_prepared_resources();
    auto setting = settings::load_settings().minecraft_dir;
    for (auto const& name : versions::installed_versions()) {
        auto folder = versions::version_dir(name);
        std::error_code error;
        // The folder exists only if assets were downloaded here before. Players who rely on
        // another launcher's files therefore get no download they didn't ask for.
        bool downloaded_before = fs::is_directory(own_download_folder() / "assets/indexes", error);
        // The exchange stands last so that a version with nothing missing doesn't use up the
        // single attempt. It returns the old value, so even with several threads only one gets
        // through.
        if (downloaded_before && !versions::missing_client_groups(versions::client_resources_dir(folder)).empty() &&
            !s_missing_assets_downloaded.exchange(true)) {
            if (auto pin = pin_client_sha1(read_stored_lock(folder))) {
                auto to_stderr = [](std::string const& line) { fmt::print(stderr, "{}\n", line); };
                if (auto done = download(*pin, own_download_folder(), to_stderr); !done) {
                    fmt::print(stderr, "{}: the missing assets were not downloaded: {}\n", name, done.error());
                }
            }
        }
        // Runs after the download attempt, so that new assets are already in place, and also when
        // that attempt failed or was skipped.
        versions::prepare_version_data(name, setting);
    }
    return shared;
}

}  // namespace varneth::preparation
