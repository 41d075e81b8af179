/*
 * Names native builds by a hash of what goes into them and answers questions about a version from
 * its name, its record or the commit it was built from. A caller first finds the commit, through
 * `plan_build_commit` or `version_build_commit`, then passes it with the runtime key and the mods
 * to `native_build_id`. The remaining functions read build records back, or word the mismatch
 * between the mods' commits and the build's.
 */
#include "content/native_projects/build_ids.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <nlohmann/json.hpp>

#include "base/digest.hpp"
#include "base/files.hpp"
#include "base/json_record.hpp"
#include "content/native_mods/build_record.hpp"
#include "content/native_mods/native_fit.hpp"
#include "content/native_prebuilt/compile_route.hpp"
#include "game/version_store/version_store.hpp"
#include "game/versions/installed_versions.hpp"
#include "game/versions/version_tags.hpp"
#include "services/i18n/i18n.hpp"

namespace varneth::native_projects {

namespace fs = std::filesystem;

namespace {

// The zero byte ends each part, so "ab" then "c" hashes differently from "a" then "bc".
void feed_part(base::Hasher& hasher, std::string_view part) {
    hasher.update(part);
    hasher.update(std::string_view("\0", 1));
}

}  // namespace

// Equal inputs give an equal id. The mods are hashed in the order given, so callers must keep that
// order stable or the same set gets another id.
Result<std::string> native_build_id(std::string_view commit, std::string_view mixins_pin,
                                    std::optional<std::string> const& runtime_key, bool server,
                                    std::span<BuildMod const> mods) {
    base::Hasher hasher(base::DigestKind::Sha256);
    feed_part(hasher, "area-aware-mixins-input-v1");
    feed_part(hasher, mixins_pin);
    feed_part(hasher, "release");
    feed_part(hasher, native_toolchain::k_rust_version);
    feed_part(hasher, commit);
    // An absent key adds nothing at all, not even an empty part, so it differs from a key that is
    // present but empty.
    if (runtime_key) {
        feed_part(hasher, *runtime_key);
    }
    if (server) {
        feed_part(hasher, "server");
    }
    for (auto const& mod : mods) {
        feed_part(hasher, mod.id);
        for (auto const& [relative, path] : TRY(native_prebuilt::collect_mod_inputs(mod.folder))) {
            // One unreadable file fails the whole id, since skipping it would give changed mods an
            // old name.
            auto bytes = base::read_whole_file(path, UINT64_MAX);
            if (!bytes) {
                return fail(bytes.error());
            }
            hasher.update(relative);
            // The content's length goes in as eight bytes, lowest first whatever the machine: 300
            // bytes give 2c 01 and six zeros. It marks where the content ends, which a zero byte
            // couldn't do for binary files.
            std::string size(8, '\0');
            for (std::size_t at = 0; at < 8; ++at) {
                size[at] = static_cast<char>((static_cast<std::uint64_t>(bytes->size()) >> (8 * at)) & 0xff);
            }
            hasher.update(size);
            hasher.update(*bytes);
        }
    }
    auto digest = hasher.finish_hex();
    // Seven characters of the commit and twelve hex digits of the digest, as in
    // native-1234567-0123456789ab. A shorter commit is used whole.
    return fmt::format("native-{}-{}", commit.substr(0, 7), digest.substr(0, 12));
}

// A "developer-" version reads its commit from the record in its own folder, and `place` is
// ignored. Others are looked up in the given SDK place, or the standard one.
Result<std::string> version_build_commit(std::string_view version, std::optional<native_sdk::SdkPlace> const& place) {
    if (version.size() >= 10 && version.starts_with("developer-")) {
        return version_store::read_developer_record(versions::version_dir(version));
    }
    auto chosen = place ? *place : TRY(native_sdk::SdkPlace::standard());
    auto commit = native_sdk::sdk_build_of_version(chosen, version);
    if (!commit) {
        return fail(native_mods::mod_tools_error_text(commit.error()));
    }
    return std::move(*commit);
}

bool is_native_build_id(std::string_view version) {
    return version.starts_with("native-");
}

bool is_imported_build_id(std::string_view version) {
    return version.starts_with("imported-");
}

// A record that can't be read and one that isn't there both come back as nothing, so callers can't
// tell them apart.
std::optional<native_mods::NativeBuildRecord> native_build_record_of(std::string_view version) {
    auto record = native_mods::read_native_build_record(version);
    if (!record || !*record) {
        return std::nullopt;
    }
    return std::move(**record);
}

Result<std::optional<std::string>> native_build_target(std::string_view) {
    return std::optional<std::string>();
}

std::optional<std::string> windows_runtime_name(std::optional<std::string> const& target) {
    if (target && *target == "x86_64-pc-windows-gnu") {
        return std::string("windows-x64-gnu-runtime-v1");
    }
    return target;
}

// No target leaves the part before the colon empty, so base "b" gives ":b"; the Windows target
// gives "windows-x64-gnu-runtime-v1:b".
std::string runtime_key(std::optional<std::string> const& target, std::string_view base) {
    return windows_runtime_name(target).value_or(std::string()) + ":" + std::string(base);
}

// A given developer commit wins without any lookup.
Result<std::string> plan_build_commit(std::string_view version, std::optional<std::string> const& developer_commit) {
    if (developer_commit) {
        return *developer_commit;
    }
    return version_build_commit(version);
}

std::optional<std::string> newer_base_for_native_build(std::string_view build, std::span<std::string const> names) {
    auto record = native_mods::read_native_build_record(build);
    if (!record || !*record) {
        return std::nullopt;
    }
    auto first = native_mods::first_release_name(names);
    // Only a strictly newer tag counts, so a build whose base is the same or ahead gets no
    // suggestion.
    if (!first || *first == (*record)->base ||
        versions::compare_version_tags(*first, (*record)->base) != std::strong_ordering::greater) {
        return std::nullopt;
    }
    return first;
}

std::optional<std::string> other_commit_mods_text(std::span<MadeFor const> mods, std::string_view commit) {
    std::vector<std::string> others;
    for (auto const& mod : mods) {
        // Whole commits are compared but seven characters are shown, so two that differ later look
        // alike in the text.
        if (mod.commit != commit) {
            others.push_back(fmt::format("{} → {}", mod.id, mod.commit.substr(0, 7)));
        }
    }
    if (others.empty()) {
        return std::nullopt;
    }
    return fmt::format("{}; the build uses {}", fmt::join(others, ", "), commit.substr(0, 7));
}

std::string made_for_other_versions_text(std::string_view list) {
    return fmt::format("Made for other Varneth versions: {}; rebuild against this game.", list);
}

}  // namespace varneth::native_projects
