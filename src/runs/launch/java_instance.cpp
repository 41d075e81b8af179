/*
 * Turns a Java Edition instance into a command that is ready to start. prepare_java_launch orders
 * the steps: session, path checks, version files, Java runtime, loader, repair of damaged files,
 * then the command itself. The steps that sign in or download are callbacks in JavaLaunchServices,
 * which standard_java_launch_services fills with the real ones around one shared runtime source.
 * java_play_command runs that plan and then adds the extra arguments, the hook environment and the
 * launch options. A step that fails ends the launch with its error, and what earlier steps put on
 * disk stays there for the next start.
 */
#include "runs/launch/java_instance.hpp"

#include <fmt/core.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <nlohmann/json.hpp>

#include "services/account/operations.hpp"
#include "services/account/token_store.hpp"
#include "base/files.hpp"
#include "services/data_location/paths.hpp"
#include "game/loaders/loader_profile.hpp"
#include "game/minecraft/version_list.hpp"
#include "base/text.hpp"
#include "services/downloads/version_pin.hpp"
#include "services/i18n/i18n.hpp"
#include "game/java/libraries.hpp"
#include "game/java/version_document.hpp"
#include "game/java/version_paths.hpp"

namespace varneth::launch {

namespace {

using nlohmann::ordered_json;

// Runs once for the plain version and, with a loader, again for the id the loader step returned.
// The read is limited to 64 << 20 = 67,108,864 bytes. A parse error gets the path put in front
// because parse_document sees the bytes alone.
Result<ordered_json> read_resolved_document(fs::path const& game, std::string const& id) {
    auto path = TRY(java::version_document_path(game, id));
    auto bytes = TRY(base::read_whole_file(path, 64ull << 20));
    auto document = java::parse_document(bytes);
    if (!document) {
        return fail("{}: {}", path.string(), document.error());
    }
    return java::resolve_version_document(*document, game);
}

// Offers pick_java the home set on the instance, the runtimes under `game`/runtime and the
// computer's own. A failure there, such as a set home that holds no Java, ends the launch instead
// of falling through to a download.
Result<minecraft::JavaInstall> choose_java(instances::Instance const& instance, minecraft::JavaRequirement const& requirement,
                                        fs::path const& game, JavaLaunchServices const& services,
                                        java::InstallProgress const& progress) {
    auto const& java = *instance.java;
    auto installed = minecraft::java_runtimes(game / "runtime");
    auto picked = TRY(minecraft::pick_java(requirement, java.home, installed, services.system_javas()));
    // An empty pick is not a failure: it means that nothing at hand fits, and only then is a
    // runtime downloaded.
    if (picked) {
        return *picked;
    }
    progress(fmt::format("Downloading Java {} from Mojang", requirement.major));
    auto mojangs = services.install_java(requirement, progress);
    // A cancel goes back with its text unchanged; wrapped in the message below, it would read as a
    // missing Java.
    if (mojangs || mojangs.error() == downloads::kCancelledText) {
        return mojangs;
    }
    // The runtime list's own failure (an address that answered 404) says neither what
    // was wanted nor what the user can do about it.
    bool spaced = std::any_of(instance.name.begin(), instance.name.end(), [](char c) { return c == ' ' || c == '\t'; });
    // The name goes into a command line the user may copy, so one with a space or tab is quoted to
    // stay a single argument: Old Days becomes "Old Days", while J stays bare.
    std::string name = spaced ? "\"" + instance.name + "\"" : instance.name;
    std::string major = std::to_string(requirement.major);
    return fail(i18n::tr_with("Minecraft {minecraft} needs Java {major}. None was found on this computer, and Mojang's "
                              "runtime list has none for this system ({reason}). Install Java {major}, or choose one "
                              "with `varneth-launcher instance java {instance} --home PATH`.",
                              {{"minecraft", java.minecraft}, {"major", major}, {"instance", name},
                               {"reason", mojangs.error()}}));
}

}  // namespace

Result<bool> download_java_edition_files(downloads::DownloadContext const& context,
                                              downloads::VersionHosts const& hosts, std::string const& version,
                                              std::string const& manifest_sha1, fs::path const& game,
                                              downloads::FetchFn const& fetch, std::atomic<bool> const& cancel,
                                              java::InstallProgress const& progress) {
    auto pin = downloads::minecraft_version_request(version, manifest_sha1);
    // A library that is not an object, or that has no `rules`, passes. The `is_object` test comes
    // first in both lines, so `find` is not called on another kind of value and `*rules` is read
    // only when it was found.
    auto rule = [](ordered_json const& library, std::string const& os) {
        auto rules = library.is_object() ? library.find("rules") : library.end();
        return !library.is_object() || rules == library.end() || java::rules_allow(*rules, os, {});
    };
    auto done = downloads::download_version_files_with(context, hosts, pin, game, std::string(java::k_launch_os),
                                                       fetch, cancel, progress, rule);
    if (!done) {
        std::string_view text = done.error();
        constexpr std::string_view bullet = "\n  \u2022 ";
        // A failure list can start with a line break and a bullet. Just that first one is cut, so
        // a single failure reads as a plain sentence and later ones keep their bullets. The cut
        // counts bytes: in UTF-8 the prefix is 7 long, because the bullet sign takes 3.
        if (text.starts_with(bullet)) {
            text.remove_prefix(bullet.size());
        }
        return fail(std::string(text));
    }
    return *done;
}

Result<JavaLaunchServices> standard_java_launch_services(std::optional<std::string> const& who,
                                                         bool installs_stop_on_signals) {
    // The callbacks outlive this call, so they hold the source through a shared pointer and `who`
    // by value. A source that cannot be set up fails here, before any launch begins.
    auto source = std::make_shared<minecraft::RuntimeSource>(TRY(minecraft::standard_runtime_source()));
    JavaLaunchServices services;
    // The account is looked up when the launch calls this, not when the services are built, so a
    // sign-in problem shows up as a failure of that launch.
    services.session = [who]() -> Result<java::SignedInPlayer> {
        auto& store = *account::token_store().store;
        auto session = TRY(account::launch_session(store, who, account::default_sign_in_services()));
        return session.player;
    };
    services.download_version = [source](std::string const& version, fs::path const& game,
                                         java::InstallProgress const& progress) -> Result<bool> {
        auto hosts = downloads::mojang_hosts();
        auto list = TRY(minecraft::fetch_minecraft_versions_from(hosts.metadata, source->fetch, game));
        auto entry = TRY(minecraft::resolve_minecraft_version(list, version));
        // Stands in when the source has no cancel flag. Both arms of the choice below are lvalues,
        // so the download watches the live flag itself; an atomic could not be copied.
        static std::atomic<bool> const never{false};
        return download_java_edition_files(source->context, hosts, entry.id, entry.sha1, game, source->fetch,
                                                source->cancel ? *source->cancel : never, progress);
    };
    services.fetch_again = [source](std::vector<downloads::Artifact> const& files, java::InstallProgress const& progress) {
        static std::atomic<bool> const never{false};
        return downloads::download_artifacts(source->context, files, source->cancel ? *source->cancel : never, progress);
    };
    services.system_javas = [] { return minecraft::find_installed_javas(minecraft::system_java_search()); };
    services.install_java = [source](minecraft::JavaRequirement const& requirement,
                                     java::InstallProgress const& progress) {
        return minecraft::install_mojang_java(requirement, progress, minecraft::MojangJavaPlace{minecraft::java_runtime_dir()},
                                           *source);
    };
    services.ensure_loader = [source, installs_stop_on_signals](instances::Loader const& loader, std::string const& minecraft,
                                                                fs::path const& game, fs::path const& java,
                                                                java::InstallProgress const& progress) {
        loaders::LoaderInstall install{.loader = loader, .minecraft = minecraft, .game = game, .java = java,
                                       .hosts = loaders::forge_install::standard_loader_hosts(),
                                       .limits = {.stop_on_signals = installs_stop_on_signals}};
        return loaders::ensure_loader_profile(install, source->fetch, progress);
    };
    return services;
}

fs::path java_game_data() {
    return data_location::launcher_home() / "minecraft";
}

Result<leases::GameCommand> prepare_java_launch(instances::Instance const& instance,
                                                    std::optional<std::string> const& server, fs::path const& game,
                                                    JavaLaunchServices const& services,
                                                    java::InstallProgress const& progress) {
    // Comes ahead of the session, so an instance of the wrong kind does not touch the account.
    if (!instance.java) {
        return fail("{} plays Varneth, not Minecraft: Java Edition", instance.name);
    }
    auto const& java = *instance.java;
    auto player = TRY(services.session());
    // The id becomes part of folder and file names below, so one like `../up` has to fail before
    // it is joined to a path.
    auto version = TRY(downloads::safe_version_path(java.minecraft));
    auto marker = TRY(java::version_marker_path(game, version));
    // Called for its failure alone: the path is worked out again when the document is read, but by
    // then a download may have run.
    TRY(java::version_document_path(game, version));
    fs::path natives = game / "natives" / version;

    struct stat status {};
    // Any lstat failure counts as a missing marker. Links are not followed, so a link with the
    // marker's name counts as present whatever it points to.
    if (::lstat(marker.c_str(), &status) != 0) {
        // Sounds that could not all be had leave the marker unwritten, so that the next
        // start fetches what is missing.
        if (TRY(services.download_version(version, game, progress))) {
            // The marker is empty because its existence is the whole message. If it cannot be
            // written the launch stops, though the files are already there.
            if (auto written = base::write_file_atomic(marker, ""); !written) {
                return fail("{}: {}", marker.string(), written.error());
            }
        }
    }
    // Must follow the download, which is what puts the document on disk at the first start.
    auto document = TRY(read_resolved_document(game, version));
    auto requirement = java::java_requirement(document);
    auto runtime = TRY(choose_java(instance, requirement, game, services, progress));
    fs::path java_program = java::java_executable(runtime.home);

    // Java is chosen from the plain version's document because the loader step needs a Java
    // program before its own document can be read. From here the loader's document replaces the
    // plain one, while the natives folder keeps the plain version's name.
    if (java.loader) {
        auto id = TRY(services.ensure_loader(*java.loader, version, game, java_program, progress));
        document = TRY(read_resolved_document(game, id));
    }
    // The marker says the version was complete once; a file deleted or cut short since
    // would otherwise reach the game as it is, on every start.
    auto damaged = java::files_not_in_place(TRY(java::pinned_launch_files(document, game, java::k_launch_os)));
    // The check used the document as the loader step left it, so files pinned by a loader's
    // document are covered as well.
    if (!damaged.empty()) {
        for (auto const& file : damaged) {
            progress(fmt::format("{} is missing or damaged: fetching it again",
                                 file.path.lexically_relative(game).string()));
        }
        // A file that cannot be fetched ends the launch here, before a command is built around it.
        TRY(services.fetch_again(damaged, progress));
    }
    // The folder becomes the command's working directory, so it has to exist before anything is
    // started in it.
    if (auto made = base::create_folders(instance.home); !made) {
        return fail(made.error());
    }

    java::JavaLaunchContext context;
    context.quick_play_server = server;
    context.game_data = game;
    context.game_directory = instance.home;
    context.natives = natives;
    context.java = java_program;
    // Each word becomes an argument of its own: `-Xms1G -Dx=y` gives two.
    for (auto word : base::split_white_space(java.jvm_args)) {
        context.extra_jvm_arguments.emplace_back(word);
    }
    context.player = std::move(player);
    context.memory = java.memory_mb.value_or(instances::k_default_java_memory_mb);
    if (java.window) {
        context.window = java::WindowSize{java.window->first, java.window->second};
    }
    return java::build_java_command(document, context);
}

Result<JavaPlay> java_play_command(JavaPlayJob const& job, fs::path const& game, JavaLaunchServices const& services,
                                   java::InstallProgress const& progress) {
    auto command = TRY(prepare_java_launch(job.instance, job.server, game, services, progress));
    // Has to come before the launch options: a wrapper moves the Java program into the arguments
    // and takes its place as the program. Added here, the extra arguments still follow the game's
    // own.
    for (auto const& argument : job.extra_args) {
        command.args.push_back(argument);
    }
    JavaPlay play;
    // Taken while `command.program` is still Java; after a wrapper such as `nice -n 5` it would be
    // `nice`, and INST_JAVA would name the wrong program.
    play.hooks = instance_hook_env(job.instance, command.program);
    for (auto const& [name, value] : play.hooks) {
        command.set_env(name, value);
    }
    play.command = apply_launch_options(std::move(command), job.instance.launch);
    return play;
}

}  // namespace varneth::launch
