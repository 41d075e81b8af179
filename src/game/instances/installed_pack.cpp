/*
 * Turns the record of an installed pack into JSON text and back, and keeps it as `pack.json` in
 * the pack's folder. Loading reads the file under a size limit and hands its text to the strict
 * reader; saving formats the record and writes it in one atomic step. The first step that fails
 * ends the call with its error, so a partly filled record never reaches the caller.
 */
#include "game/instances/installed_pack.hpp"

#include <nlohmann/json.hpp>

#include "base/files.hpp"
#include "base/json_record.hpp"
#include "base/record_fields.hpp"

namespace varneth::instances {

namespace fs = std::filesystem;

Result<Installed> read_installed_pack(std::string_view text) {
    auto value = TRY(base::parse_json(text));
    auto record = TRY(base::RecordReader::open(value, {"id", "name", "version", "sha256", "mods"},
                                               {.positional = base::Positional::Allowed,
                                                .description = "struct Installed"}));
    Installed pack;
    pack.id = TRY(record.required<std::string>("id"));
    pack.name = TRY(record.required<std::string>("name"));
    pack.version = TRY(record.required<std::string>("version"));
    pack.sha256 = TRY(record.required<std::string>("sha256"));
    // Two checks in one: the key must be there, and its value must read as a list of texts, so "a"
    // in place of ["a"] is refused.
    pack.mods = TRY(base::read_text_list(*TRY(base::required_raw(record, "mods"))));
    return pack;
}

std::string installed_pack_json(Installed const& pack) {
    // The ordered JSON type keeps the keys as inserted; the plain one would sort them by name.
    nlohmann::ordered_json record{{"id", pack.id},
                                  {"name", pack.name},
                                  {"version", pack.version},
                                  {"sha256", pack.sha256},
                                  {"mods", pack.mods}};
    // Texts that are not UTF-8 are written with replacement characters rather than
    // failing: the record always has all five keys.
    return record.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

Result<Installed> load_installed_pack(fs::path const& folder) {
    fs::path path = folder / "pack.json";
    auto text = TRY(base::read_whole_file(path, base::k_record_file_limit));
    auto pack = read_installed_pack(text);
    // Checked by hand rather than with `TRY`, so that the file's path can go in front of the parse
    // error.
    if (!pack) {
        return fail("{}: {}", path.string(), pack.error());
    }
    return pack;
}

Result<void> save_installed_pack(fs::path const& folder, Installed const& pack) {
    return base::write_file_atomic(folder / "pack.json", installed_pack_json(pack));
}

}  // namespace varneth::instances
