/*
 * Answers which installed version is meant, whether it can start and what to tell the user when it
 * can't. The lookups go to the versions module and the settings on every call; nothing is kept
 * here between calls. A native build is judged by its base: the base must be installed, then
 * prepared, and only then are its missing reports filled in. Failures come back as results or
 * sentences for the caller to show.
 */
#include "game/version_store/version_store.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "game/versions/installed_versions.hpp"
#include "game/versions/prepared_data.hpp"
#include "game/versions/version_tags.hpp"
#include "base/files.hpp"
#include "base/json_record.hpp"
#include "services/i18n/i18n.hpp"
#include "services/settings/settings_file.hpp"

namespace varneth::version_store {

Result<std::string> installed_version_or_hint(std::optional<std::string_view> name) {
    auto installed = versions::installed_versions();
    if (name) {
        // Only the whole name counts: with v0.2.100 installed, "v0.2.10" is refused.
        if (std::find(installed.begin(), installed.end(), *name) != installed.end()) {
            return std::string(*name);
        }
        return fail("{} is not installed.", *name);
    }
    auto settings = settings::load_settings();
    // The selection is passed as a view into `settings`, which has to stay alive during the call.
    auto chosen = versions::default_version_tag(versions::FollowNightlies::Yes, installed,
                                      settings.selected ? std::optional<std::string_view>(*settings.selected)
                                                        : std::nullopt);
    if (!chosen) {
        return fail(no_version_message());
    }
    return *chosen;
}

std::string no_version_message() {
    return fmt::format("{} {}", i18n::tr("No version is installed yet."),
                       i18n::tr("Run `varneth-launcher install latest` to get one."));
}

std::string version_lock_of(std::string_view name) {
    return versions::version_minecraft(versions::version_dir(name));
}

std::string unprepared_version_message(std::string_view name) {
    auto minecraft = version_lock_of(name);
    return fmt::format("{0} is not prepared yet. Prepare it first: `varneth-launcher prepare --version {0}` uses "
                       "your own Minecraft {1} files; without them, add `--download` to get them from Mojang.",
                       name, minecraft);
}

NativeBuildBase native_build_base(std::string_view name) {
    std::string version(name);
    if (auto base_name = versions::native_base_of(name)) {
        // The base's own marker decides; a folder left behind without it counts as gone.
        if (!versions::has_installed_marker(*base_name)) {
            return {NativeBuildBase::Refused{
                fmt::format("This native build needs its base version {}; reinstall it.", *base_name)}};
        }
        // From here on the base stands for the build, so a request to prepare names the base and
        // not the native build.
        version = std::move(*base_name);
    }
    // Asks the disk anew instead of the cached status, which may date from before the version was
    // prepared.
    if (!versions::refresh_prepared_status(version)) {
        return {NativeBuildBase::NeedsPreparation{std::move(version)}};
    }
    versions::fill_missing_reports(versions::versions_dir(), version);
    return {NativeBuildBase::Ready{}};
}

std::string version_gone_message(std::string_view version) {
    return i18n::tr_with("{version} is no longer on this computer.", {{"version", version}});
}

Result<std::string> read_developer_record(std::filesystem::path const& version_folder) {
    auto text = TRY(base::read_whole_file(version_folder / "developer.json"));
    auto json = TRY(base::parse_json(text));
    auto record = TRY(base::RecordReader::open(json, {"revision"}, {.description = "struct Record"}));
    auto revision = TRY(record.required<std::string>("revision"));
    // Exactly 40 digits, upper or lower case; a shortened commit of 39 fails too.
    if (revision.size() != 40 || revision.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
        return fail(std::string(i18n::tr("Invalid developer build revision.")));
    }
    // Moving out a string of 40 characters; g++ 12 at -O2 also follows the short-string
    // copy it never takes and warns of reading past the local buffer.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wstringop-overread"
    return revision;
#pragma GCC diagnostic pop
}

std::optional<std::string> developer_build_label(std::string_view tag) {
    if (!versions::is_developer_version(tag)) {
        return std::nullopt;
    }
    // The native record is asked first, then the imported one; when neither names a base, the
    // tag's own folder holds the developer record.
    auto build = base::read_text_member(versions::version_dir(tag) / "native-mods.json", "base");
    if (!build) build = base::read_text_member(versions::version_dir(tag) / "imported.json", "base");
    auto revision = read_developer_record(versions::version_dir(build ? *build : tag));
    // An unreadable record doesn't hide the label; only the commit is replaced. The id shown
    // remains the tag asked for, even when the commit came from its base.
    std::string commit = revision ? *revision : std::string(i18n::tr("Unknown commit"));
    return i18n::tr_with("Local unsigned developer build · {commit} · {id}", {{"commit", commit}, {"id", tag}});
}

}  // namespace varneth::version_store
