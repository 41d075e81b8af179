/*
 * Converts an origin record between JSON text and `Origin`, and reads one from a directory entry.
 * Reading parses the text, opens a reader with the known keys and then takes the fields one by
 * one; the first failure is returned. `origin_file` builds on that and drops the reason for a
 * failure.
 */
#include "content/native_mods/mod_origin.hpp"

#include <nlohmann/json.hpp>

#include "base/files.hpp"
#include "base/json_record.hpp"
#include "base/record_fields.hpp"

namespace varneth::native_mods {

namespace {

using Json = nlohmann::ordered_json;

}  // namespace

Result<Origin> read_origin(std::string_view text) {
    auto document = TRY(base::parse_json(text));
    // The order of the keys is part of the format: the positional form, an array, assigns its
    // values by place, so the sixth value is the commit. Moving a key here would change how such
    // arrays read.
    auto reader = TRY(base::RecordReader::open(
        document, {"id", "version", "owner", "repo", "tag", "commit", "asset", "sha256"},
        {.positional = base::Positional::Allowed, .description = "struct Origin"}));
    Origin origin;
    origin.id = TRY(reader.required<std::string>("id"));
    origin.version = TRY(reader.required<std::string>("version"));
    origin.owner = TRY(reader.required<std::string>("owner"));
    origin.repo = TRY(reader.required<std::string>("repo"));
    // A missing `tag` and a null one both read as no value.
    origin.tag = TRY(reader.optional<std::string>("tag"));
    origin.commit = TRY(reader.required<std::string>("commit"));
    origin.asset = TRY(reader.optional<std::string>("asset"));
    origin.sha256 = TRY(reader.required<std::string>("sha256"));
    return origin;
}

std::string write_origin(Origin const& origin) {
    Json json = Json::object();
    json["id"] = origin.id;
    json["version"] = origin.version;
    json["owner"] = origin.owner;
    json["repo"] = origin.repo;
    // An absent value is written as null rather than skipped, so the key is present in each record
    // and reads back as absent.
    json["tag"] = origin.tag ? Json(*origin.tag) : Json(nullptr);
    json["commit"] = origin.commit;
    json["asset"] = origin.asset ? Json(*origin.asset) : Json(nullptr);
    json["sha256"] = origin.sha256;
    return base::to_pretty_json(json);
}

std::optional<Origin> origin_file(std::filesystem::directory_entry const& entry) {
    auto text = base::read_whole_file(entry.path());
    if (!text) {
        return std::nullopt;
    }
    auto origin = read_origin(*text);
    return origin ? std::optional<Origin>(std::move(*origin)) : std::nullopt;
}

}  // namespace varneth::native_mods
