/*
 * Decides whether earlier outputs can be kept, by comparing SHA-256 digests rather than file
 * times. There are two places to compare with: a stamp file holding inputs and outputs, written by
 * write_stamp and read by stamp_is_current, and the previous resources record in the run context,
 * read by outputs_match_record and server_digest_matches. A step must write its stamp after its
 * outputs are final, because the digests are taken from disk at that moment. Missing or differing
 * data leads to a "not current" answer, so the step runs again.
 */
#include "prepare/stamps.hpp"

#include "prepare/files.hpp"
#include "prepare/pool.hpp"
#include "prepare/run.hpp"

namespace varneth::prepare {

Result<pyjson::Value> relative_digests(fs::path const& root, std::vector<fs::path> const& files) {
    auto stamp = pyjson::Value::object();
    for (auto const& file : files) {
        auto key = TRY(relative_slash_path(file, root));
        stamp.insert(std::move(key), pyjson::Value::string(TRY(hash_file(file, "sha256"))));
    }
    return stamp;
}

Result<pyjson::Value> output_digest(PrepareContext const& run, std::string_view name) {
    return pyjson::Value::string(TRY(hash_file(run.output / name, "sha256")));
}

Result<pyjson::Value> files_stamp(PrepareContext const& run, std::vector<std::string> const& names, fs::path const& folder) {
    fs::path const& base = folder.empty() ? run.output : folder;
    // The files are hashed in parallel, and the loop below pairs results with names by index, so
    // result i must belong to name i. One file that cannot be hashed fails the whole stamp.
    auto digests = TRY(pool::map(names, [&](std::string const& name) -> Result<pyjson::Value> {
        return pyjson::Value::string(TRY(hash_file(base / name, "sha256")));
    }));
    pyjson::Object members;
    for (std::size_t i = 0; i < names.size(); ++i) {
        members.emplace_back(names[i], std::move(digests[i]));
    }
    return pyjson::Value::object(std::move(members));
}

Result<void> write_stamp(PrepareContext const& run, fs::path const& stamp, pyjson::Value const& inputs,
                         std::vector<std::string> const& names, fs::path const& folder) {
    // The outputs are hashed before the stamp is written, so a missing output returns an error and
    // leaves an earlier stamp file as it was.
    auto outputs = TRY(files_stamp(run, names, folder));
    return write_json_file(stamp, pyjson::Value::object({{"inputs", inputs}, {"outputs", std::move(outputs)}}));
}

// Pass the same names and folder as to write_stamp. The whole outputs object is compared, so a
// stamp made for a.json and b.json is not current for a.json alone.
bool stamp_is_current(PrepareContext const& run, fs::path const& stamp, pyjson::Value const& inputs,
                      std::vector<std::string> const& names, fs::path const& folder) {
    auto recorded = read_json_file(stamp);
    if (!recorded || recorded->as_object() == nullptr) {
        return false;
    }
    // Inputs are compared first because that needs no hashing; changed inputs settle the answer
    // without reading an output.
    auto const* recorded_inputs = recorded->get("inputs");
    if (recorded_inputs == nullptr || !(*recorded_inputs == inputs)) {
        return false;
    }
    auto outputs = files_stamp(run, names, folder);
    auto const* recorded_outputs = recorded->get("outputs");
    // A failed files stamp, such as for a deleted output, counts as not current instead of being
    // reported. It must be tested before it is dereferenced.
    return outputs && recorded_outputs != nullptr && *recorded_outputs == *outputs;
}

// Only the given names are looked up, so extra entries in the record do not matter, unlike in
// stamp_is_current. An empty list gives true even without a record. A missing file gives false,
// but an existing one that cannot be hashed is an error.
Result<bool> outputs_match_record(PrepareContext const& run, std::string_view key, std::vector<std::string> const& names) {
    auto const* recorded = run.previous_resources.get(key);
    for (auto const& name : names) {
        std::error_code error;
        if (!fs::exists(run.output / name, error)) {
            return false;
        }
        if (recorded == nullptr || recorded->as_object() == nullptr) {
            return false;
        }
        auto const* digest_value = recorded->get(name);
        if (digest_value == nullptr) {
            return false;
        }
        if (!(*digest_value == TRY(output_digest(run, name)))) {
            return false;
        }
    }
    return true;
}

bool server_digest_matches(PrepareContext const& run) {
    auto const* previous = run.previous_resources.get("server_sha256");
    auto const* current = run.resources_stamp.get("server_sha256");
    // Absent on both sides counts as agreement: two runs without a server jar match. A digest on
    // one side only means a server jar was added or dropped, so the answer is false.
    if (previous == nullptr || current == nullptr) {
        return previous == nullptr && current == nullptr;
    }
    return *previous == *current;
}

pyjson::Value step_stamp(std::vector<std::pair<std::string, pyjson::Value>> const& stamps, std::string_view key) {
    for (auto const& [name, value] : stamps) {
        if (name == key) {
            return value;
        }
    }
    // An unknown key gives null, which the caller cannot tell from a step whose stored stamp is
    // null.
    return pyjson::Value::null();
}

}  // namespace varneth::prepare
