#include "content/native_projects/native_build.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <variant>

#include "base/files.hpp"
#include "content/native_mods/build_labels.hpp"
#include "content/native_mods/build_log.hpp"
#include "content/native_mods/build_record.hpp"
#include "content/native_mods/copy_folders.hpp"
#include "content/native_mods/failure_texts.hpp"
#include "content/native_mods/installed_mods.hpp"
#include "content/native_mods/mod_fingerprint.hpp"
#include "content/native_mods/native_folders.hpp"
#include "content/native_prebuilt/compile_route.hpp"
#include "content/native_projects/mixin_services.hpp"
#include "content/native_projects/build_ids.hpp"
#include "content/native_projects/planning.hpp"
#include "game/instances/lookup.hpp"
#include "game/instances/versions.hpp"
#include "game/versions/installed_versions.hpp"
#include "mod_package/manifest/dependencies.hpp"
#include "mod_package/native/native_crates.hpp"
#include "services/i18n/i18n.hpp"

namespace varneth::native_projects {

namespace {

namespace fs = std::filesystem;
using native_mods::NativeBuildProgress;
using native_prebuilt::PrebuiltMod;
using native_prebuilt::PrebuiltRoute;
using Clock = std::chrono::steady_clock;

bool is_full_commit_id(std::string_view text) {
    return text.size() == 40 &&
           std::ranges::all_of(text, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

void send(native_mods::NativeBuildProgressSink const& progress, NativeBuildProgress event) {
    if (progress) {
        progress(event);
    }
}

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

Result<void> log_timing(std::string_view step, Clock::time_point start) {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    return native_mods::append_native_build_log(
        i18n::tr_with("{step}: {ms} ms", {{"step", std::string(step)}, {"ms", std::to_string(ms)}}));
}

// Every mod of the plan must be ready: a refusal ends the build with the mods' reasons.
Result<void> require_ready(NativeBuildPlan const& plan) {
    if (plan.mod_tools_problem) {
        return fail(native_mods::build_failure_text(*plan.mod_tools_problem));
    }
    std::vector<std::string> reasons;
    for (auto const& planned : plan.mods) {
        if (auto const* refused = std::get_if<Refused>(&planned.status)) {
            reasons.push_back(refused->reason);
        } else if (auto const* choice = std::get_if<NeedsChoice>(&planned.status)) {
            reasons.push_back(choice->headline);
        }
    }
    if (!reasons.empty()) {
        return fail("{}", fmt::join(reasons, "\n\n"));
    }
    return {};
}

// The staged mods, one folder per mod id, in folder order.
Result<std::vector<PrebuiltMod>> read_staged_mods(fs::path const& staged) {
    auto entries = TRY(native_mods::folder_entries(staged));
    std::ranges::sort(entries);
    std::vector<PrebuiltMod> mods;
    for (auto const& entry : entries) {
        mods.push_back(TRY(native_prebuilt::read_prebuilt_mod(entry)));
    }
    return mods;
}

Result<std::vector<std::size_t>> build_order(std::vector<PrebuiltMod> const& mods) {
    namespace manifest = mod_package::manifest;
    std::vector<manifest::ModNode> nodes;
    for (auto const& mod : mods) {
        nodes.push_back({mod.manifest.id, mod.manifest.version,
                         manifest::dependency_records(mod.manifest, mod_package::index::Side::Client)});
    }
    auto resolved = manifest::resolve_mod_order(nodes);
    if (!resolved) {
        return fail("code link requirements refused: {}", manifest::format_dependency_error(resolved.error()));
    }
    return resolved->order;
}

// Registry crates outside the game's own decide the registry route; a reach into the
// game's code the rustc route; otherwise the API alone is enough.
PrebuiltRoute choose_route(std::vector<PrebuiltMod> const& mods) {
    auto route = PrebuiltRoute::Api;
    for (auto const& mod : mods) {
        if (native_mods::manifest_has_outside_dependencies(mod.cargo.table)) {
            return PrebuiltRoute::Registry;
        }
        if (mod_package::native::native_declaration_label(mod.manifest, &mod.cargo.table)) {
            route = PrebuiltRoute::Rustc;
        }
    }
    return route;
}

std::string route_name(PrebuiltRoute route) {
    return route == PrebuiltRoute::Api ? "prebuilt-api" : "prebuilt";
}

Result<native_sdk::SliceFolders> prebuilt_game_for(std::string const& base, std::string const& commit,
                                                   PrebuiltRoute route,
                                                   native_mods::NativeBuildProgressSink const& progress) {
    char const* developer_sdk = std::getenv("VARNETH_LAUNCHER_DEVELOPER_SDK");
    if (versions::is_developer_version(base) && developer_sdk != nullptr && *developer_sdk != '\0') {
        return native_prebuilt::check_prebuilt_game(commit, false, developer_sdk);
    }
    TRY(native_mods::check_build_cancelled());
    auto place = TRY(native_sdk::SdkPlace::standard());
    auto description = native_sdk::fetch_sdk_description(place, commit);
    if (!description) {
        return fail(native_mods::build_failure_text(description.error()));
    }
    auto label = native_mods::game_build_label(commit, std::optional<std::string>(base));
    auto slices = native_sdk::install_sdk_build(
        *description, place, route == PrebuiltRoute::Api ? native_sdk::SdkRoute::Api : native_sdk::SdkRoute::Engine,
        native_sdk::SdkSide::Client,
        [&](std::uint64_t done, std::uint64_t total) {
            send(progress, total == 0 ? NativeBuildProgress{.kind = NativeBuildProgress::Kind::KeptModTools,
                                                            .text = label}
                                      : NativeBuildProgress{.kind = NativeBuildProgress::Kind::DownloadingModTools,
                                                            .text = label,
                                                            .done = done,
                                                            .total = total});
        },
        [] { return native_mods::check_build_cancelled(); });
    if (!slices) {
        return fail(native_mods::build_failure_text(slices.error()));
    }
    return *slices;
}

nlohmann::ordered_json build_record(std::string const& base, std::string const& commit, std::string const& mixins,
                                    PrebuiltRoute route, std::optional<std::string> const& rust_target,
                                    Clock::time_point started,
                                    std::vector<PrebuiltMod> const& mods, std::vector<std::size_t> const& order,
                                    std::vector<native_mods::Library> const& libraries) {
    auto list = nlohmann::ordered_json::array();
    for (auto index : order) {
        auto const& mod = mods[index];
        auto internals = nlohmann::ordered_json::array();
        for (auto const& internal : mod.manifest.internals) {
            internals.push_back({{"path", internal.path},
                                 {"kind", internal.kind ? nlohmann::ordered_json(*internal.kind) : nullptr},
                                 {"hash", internal.hash ? nlohmann::ordered_json(*internal.hash) : nullptr}});
        }
        auto digest = native_mods::hash_mod_inputs(mod.inputs);
        list.push_back({{"id", mod.manifest.id},
                        {"version", mod.manifest.version},
                        {"sha256", digest ? nlohmann::ordered_json(*digest) : nullptr},
                        {"internals", std::move(internals)}});
    }
    auto library_list = nlohmann::ordered_json::array();
    for (auto const& library : libraries) {
        library_list.push_back({{"file", library.file},
                                {"sha256", library.sha256},
                                {"kind", library.kind},
                                {"mod", library.mod},
                                {"identity", library.identity}});
    }
    return {{"base", base},
            {"varneth", commit},
            {"varneth_mixins", mixins},
            {"rust", "1.99.1"},
            {"profile", "optimized"},
            {"route", route_name(route)},
            {"left_out", nlohmann::ordered_json::array()},
            {"target", "client"},
            {"rust_target", rust_target ? nlohmann::ordered_json(*rust_target) : nullptr},
            {"secs", static_cast<std::uint64_t>(seconds_since(started))},
            {"mods", std::move(list)},
            {"libraries", std::move(library_list)}};
}

void remove_quietly(fs::path const& path) {
    std::error_code ignored;
    fs::remove_all(path, ignored);
}

// Assembles the build beside the versions under a hidden name, then moves it into
// place. An older folder of the same name is moved aside first and removed only once
// the new one is in place and marked; any failure before that puts it back.
Result<void> install_native_build(std::string const& base, std::string const& build_id,
                                  native_prebuilt::PrebuiltBuild const& built, nlohmann::ordered_json record,
                                  std::vector<PrebuiltMod> const& mods, std::vector<std::size_t> const& order) {
    auto final_folder = native_mods::native_builds_dir(native_mods::BuildKind::Client, build_id);
    auto staging = final_folder.parent_path() / fmt::format(".{}.partial", build_id);
    auto aside = final_folder.parent_path() / fmt::format(".{}.previous", build_id);
    remove_quietly(staging);
    TRY(base::create_folders(staging, FailureText::ReasonOnly));
    TRY(native_mods::mirror_folder(versions::version_dir(base), staging));
    std::error_code error;
    fs::remove(staging / ".installed", error);
    fs::remove(staging / ".auto-installed", error);
    auto program = staging / native_mods::build_binary_name(native_mods::BuildKind::Client);
    fs::remove(program, error);
    if (auto copied = native_mods::clone_or_copy_file(built.program, program); !copied) {
        return fail(i18n::tr_with("The built game: {why}", {{"why", copied.error()}}));
    }
    for (auto const& library : built.libraries) {
        if (!library.has_filename()) {
            return fail("invalid library path");
        }
        fs::remove(staging / library.filename(), error);
        TRY(native_mods::clone_or_copy_file(library, staging / library.filename()));
    }
    TRY(base::write_file_atomic(staging / "native-mods.json", record.dump()));
    for (auto index : order) {
        auto const& mod = mods[index];
        TRY(native_mods::mirror_folder(mod.cargo.folder, staging / "varneth-native-mods" / mod.manifest.id));
    }
    if (auto cancelled = native_mods::check_build_cancelled(); !cancelled) {
        remove_quietly(staging);
        return cancelled;
    }

    remove_quietly(aside);
    bool had_old = fs::exists(fs::symlink_status(final_folder));
    if (had_old) {
        fs::rename(final_folder, aside, error);
        if (error) {
            return fail("{}: {}", final_folder.string(), error.message());
        }
    }
    auto put_back = [&] {
        if (had_old) {
            remove_quietly(final_folder);
            std::error_code ignored;
            fs::rename(aside, final_folder, ignored);
        }
    };
    fs::rename(staging, final_folder, error);
    if (error) {
        put_back();
        return fail("{}: {}", final_folder.string(), error.message());
    }
    if (auto marked = base::write_file_atomic(final_folder / ".installed", ""); !marked) {
        put_back();
        return marked;
    }
    remove_quietly(aside);
    return {};
}

}  // namespace

Result<std::string> mixins_tool_revision(std::vector<std::string> const& values) {
    std::vector<std::string> distinct = values;
    std::ranges::sort(distinct);
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    if (distinct.size() > 1) {
        for (auto const& value : distinct) {
            if (!is_full_commit_id(value)) {
                return fail(i18n::tr_with("{value} is not a varneth-mixins commit (40 hex digits).", {{"value", value}}));
            }
        }
        // Which of two pins is newer is told by their commit dates on the code host.
        return fail(std::string(i18n::tr("Choosing between the mods' varneth-mixins revisions isn't built yet.")));
    }
    auto candidate = distinct.empty() ? std::string(k_builtin_mixins_revision) : distinct.front();
    if (!is_full_commit_id(candidate)) {
        return fail(i18n::tr_with("{value} is not a varneth-mixins commit (40 hex digits).", {{"value", candidate}}));
    }
    return candidate;
}

Result<NativeBuildOutcome> build_instance_native_mods(std::string const& base_version,
                                                      instances::Instance const& instance,
                                                      native_mods::NativeBuildProgressSink const& progress) {
    auto const started = Clock::now();
    auto lock = TRY(native_mods::wait_for_native_build_lock(progress));
    TRY(native_mods::reset_native_build_log());

    auto plan = plan_installed_mods(instance.home, base_version);
    if (!plan) {
        return fail(plan.error().text());
    }
    TRY(require_ready(*plan));
    auto staged = TRY(native_mods::stage_instance_native_mods(instance.home));
    auto mods = TRY(read_staged_mods(staged));
    if (mods.empty()) {
        return fail(NativeError{NativeError::Kind::NoMods}.text());
    }
    auto order = TRY(build_order(mods));
    send(progress, {.kind = NativeBuildProgress::Kind::CheckingMods, .done = mods.size()});

    auto commit = TRY(plan_build_commit(base_version, std::nullopt));
    std::vector<std::string> pins;
    std::vector<BuildMod> build_mods;
    for (auto index : order) {
        auto const& mod = mods[index];
        pins.push_back(mod.manifest.native ? mod.manifest.native->mixins : std::string());
        build_mods.push_back({mod.manifest.id, mod.cargo.folder});
    }
    auto mixins = TRY(mixins_tool_revision(pins));
    auto rust_target = TRY(native_build_target(base_version));
    std::optional<std::string> runtime_key;
    if (!rust_target && versions::is_developer_version(base_version)) {
        // A developer base's own runtime goes into the build, so the id must tell it apart.
        runtime_key = ":" + base_version;
    }
    auto build_id = TRY(native_build_id(commit, mixins, runtime_key, false, build_mods));
    auto final_folder = native_mods::native_builds_dir(native_mods::BuildKind::Client, build_id);
    TRY(log_timing("Planning the build", started));

    NativeBuildOutcome outcome{.build_id = build_id};
    if (fs::is_regular_file(final_folder / ".installed")) {
        TRY(native_mods::check_build_cancelled());
        send(progress, {.kind = NativeBuildProgress::Kind::RouteChosen, .route = native_mods::NativeRoute::UpToDate});
        auto record = native_mods::read_native_build_record(build_id);
        if (record && *record) {
            outcome.left_out = (*record)->left_out;
        }
        // The marker's time tells the clean-up this build is still in use.
        (void)base::write_file_atomic(final_folder / ".installed", "");
    } else {
        auto route = choose_route(mods);
        auto prebuilt_started = Clock::now();
        auto slices = TRY(prebuilt_game_for(base_version, commit, route, progress));
        TRY(log_timing("Checking the prebuilt game", prebuilt_started));
        TRY(native_mods::check_build_cancelled());
        send(progress, {.kind = NativeBuildProgress::Kind::RouteChosen, .route = native_mods::NativeRoute::Prebuilt});

        auto toolchain_started = Clock::now();
        auto toolchain = TRY(native_toolchain::ensure_rust_toolchain(
            [&](double fraction) {
                send(progress, {.kind = NativeBuildProgress::Kind::DownloadingToolchain,
                                .fraction = static_cast<float>(fraction)});
            },
            [] { return native_mods::check_build_cancelled(); }));
        TRY(log_timing("Checking the Rust toolchain", toolchain_started));

        send(progress, {.kind = NativeBuildProgress::Kind::CompilingModsOnPrebuilt});
        auto compile_started = Clock::now();
        TRY(native_mods::append_native_build_log(
            i18n::tr_with("Native mods route: {route}.", {{"route", route_name(route)}})));
        auto built = TRY(native_prebuilt::build_mods_on_prebuilt(
            toolchain, slices, native_mods::native_folder() / "prebuilt-build", route, mods, order,
            [&](std::string_view mod, std::size_t step, std::size_t steps) {
                send(progress, {.kind = NativeBuildProgress::Kind::CompilingMod,
                                .text = std::string(mod),
                                .done = step,
                                .total = steps});
            },
            standard_mixin_services(mixins)));
        TRY(native_mods::append_native_build_log(
            i18n::tr_with("Mods compiled against the prebuilt game in {seconds} s",
                          {{"seconds", fmt::format("{:.1f}", seconds_since(compile_started))}})));

        TRY(native_mods::check_build_cancelled());
        send(progress, {.kind = NativeBuildProgress::Kind::Installing});
        auto install_started = Clock::now();
        auto libraries = TRY(native_mods::read_library_identities(built.libraries));
        auto record = build_record(base_version, commit, mixins, route, rust_target, started, mods, order, libraries);
        TRY(install_native_build(base_version, build_id, built, std::move(record), mods, order));
        TRY(log_timing("Installing the build", install_started));
        outcome.built = true;
    }
    remove_quietly(staged);
    auto now = instances::instance_by_id(instance.id);
    if (now && now->version != instance.version && now->version) {
        outcome.switched_to = now->version;
    } else {
        TRY(instances::set_instance_version_by_id(instance.id, build_id));
    }
    outcome.seconds = static_cast<std::uint64_t>(seconds_since(started));
    return outcome;
}

}  // namespace varneth::native_projects
