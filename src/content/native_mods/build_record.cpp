/*
 * Reads the record that says which version a native build was made from, and finds native builds
 * that depend on a version. Parsing is strict about the base, commit and target but lenient about
 * the list of left-out mods. Reading by version name checks the name before it touches the disk
 * and folds every later failure into one message that tells the user to rebuild.
 */
#include "content/native_mods/build_record.hpp"

#include <nlohmann/json.hpp>

#include "game/versions/installed_versions.hpp"
#include "game/versions/version_removal.hpp"
#include "base/files.hpp"
#include "base/json_record.hpp"
#include "base/relative_path.hpp"
#include "content/native_mods/build_labels.hpp"
#include "services/i18n/i18n.hpp"

namespace varneth::native_mods {

Result<NativeBuildRecord> parse_native_build_record(std::string_view text) {
    auto value = TRY(base::parse_json(text));
    auto reader = TRY(base::RecordReader::open(value, {"base", "varneth", "target", "left_out"},
                                               {.description = "a native build record"}));
    NativeBuildRecord record;
    record.base = TRY(reader.required<std::string>("base"));
    record.commit = TRY(reader.required<std::string>("varneth"));
    // Callers may rely on a parsed commit being 40 lower-case hexadecimal characters; a shortened
    // one fails the whole record.
    if (!is_full_commit(record.commit)) {
        return fail("`varneth` is not a full commit");
    }
    auto target = TRY(reader.required<std::string>("target"));
    if (target != "client" && target != "server") {
        return fail("unknown target `{}`", target);
    }
    // The check above leaves two possible texts, so false here means "client".
    record.server = target == "server";
    // A missing list, or a value that is no array, leaves the record with no left-out mods and is
    // not an error.
    if (auto const* left_out = reader.raw("left_out"); left_out && left_out->is_array()) {
        for (auto const& entry : *left_out) {
            // An entry that doesn't fit is passed over, as the entry reader intends.
            if (auto read = read_left_out(entry)) {
                record.left_out.push_back(*read);
            }
        }
    }
    return record;
}

// Three outcomes: an empty optional for a version that is not a native build, such as "v0.5.0",
// the record for one that is, and a failure when its record can't be used.
Result<std::optional<NativeBuildRecord>> read_native_build_record(std::string_view version) {
    if (!version.starts_with("native-")) {
        return std::optional<NativeBuildRecord>();
    }
    // One text serves a bad name, an unreadable file and a bad record; the exact cause is dropped.
    auto refused = [&] {
        return fail(i18n::tr_with("Native build {version} has a missing or invalid native-mods.json record. Rebuild "
                                  "it from an installed Varneth version.",
                                  {{"version", version}}));
    };
    auto name = base::RelativePath::parse(version);
    // The name becomes a folder under the versions folder, so it must be a single path part that
    // parsing leaves unchanged; "native-a/b" is refused before any file is read.
    if (!name || name->text() != version || version.find('/') != std::string_view::npos) {
        return refused();
    }
    auto text = base::read_whole_file(versions::versions_dir() / std::string(version) / "native-mods.json",
                                      base::k_record_file_limit);
    if (!text) {
        return refused();
    }
    auto record = parse_native_build_record(*text);
    if (!record) {
        return refused();
    }
    return std::optional<NativeBuildRecord>(std::move(*record));
}

std::optional<std::string> native_build_using_version(std::string_view version) {
    // The installed versions are listed anew on each call, so the answer follows installs and
    // removals.
    auto installed = versions::installed_versions();
    return versions::native_build_using(versions::versions_dir(), installed, version);
}

bool version_native_usage(std::string_view version) { return native_build_using_version(version).has_value(); }

}  // namespace varneth::native_mods
