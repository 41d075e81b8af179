/*
 * Turns the manifest's TOML text into a Manifest, checking keys and value types but not what the
 * values mean; read_modpack_manifest does that afterwards. Two tables describe the records, and a
 * callback for each stores the fields as the shared record reader hands them over. Syntax errors
 * and field errors leave as the same error type, both carrying the source text.
 */
#include "mod_package/modpack/modpack_manifest.hpp"

#include <fmt/core.h>

#include "base/text.hpp"
#include "base/toml.hpp"

namespace varneth::mod_package::modpack {

namespace toml = base::toml;
using toml::Presence;
using toml::ReadResult;
using toml::Road;
using toml::Value;

namespace {

// The order is tied to the switch in parse_modpack_manifest, which goes by a field's position
// here: `format` is 0 and `mods` is 7. Moving a row without its case would store values in the
// wrong member.
constexpr toml::FieldRule s_modpack_fields[] = {
    {"format", Presence::Required},     {"id", Presence::Required},        {"name", Presence::Required},
    {"version", Presence::Required},    {"description", Presence::Defaulted}, {"authors", Presence::Defaulted},
    {"game", Presence::Required},       {"mods", Presence::Defaulted}};
constexpr toml::RecordShape s_modpack{"Manifest", s_modpack_fields, toml::UnknownKeys::Refuse,
                                      toml::ArrayForm::Allowed};

// Tied in the same way to the switch in read_pack_mod.
constexpr toml::FieldRule s_pack_mod_fields[] = {{"id", Presence::Required},
                                                 {"version", Presence::Required},
                                                 {"sha256", Presence::Required},
                                                 {"on", Presence::Defaulted}};
constexpr toml::RecordShape s_pack_mod{"PackMod", s_pack_mod_fields, toml::UnknownKeys::Refuse,
                                       toml::ArrayForm::Allowed};

constexpr Road s_road = Road::Text;

ReadResult<std::string> modpack_text(Value const& value) { return toml::read_string(value, s_road); }

ReadResult<PackMod> read_pack_mod(Value const& value) {
    PackMod mod;
    TRY(toml::read_record(value, s_pack_mod, s_road, [&](std::size_t field, Value const& item) -> ReadResult<void> {
        switch (field) {
        case 0: mod.id = TRY(modpack_text(item)); break;
        case 1: mod.version = TRY(modpack_text(item)); break;
        case 2: mod.sha256 = TRY(modpack_text(item)); break;
        // The last field is taken by `default`, so a row added to the table without a case of its
        // own would be read as `on`.
        default: mod.on = TRY(toml::read_boolean(item, s_road));
        }
        return {};
    }));
    return mod;
}

}  // namespace

ReadResult<Manifest> parse_modpack_manifest(std::string_view source) {
    auto table = toml::parse(source);
    if (!table) {
        // The text is copied into the error, which may outlive the view passed in.
        return tl::unexpected(toml::ReadError{table.error().message, {}, table.error().span, std::string(source)});
    }
    Value root(std::move(*table), toml::Span{0, 0});
    Manifest m;
    auto read = toml::read_record(root, s_modpack, s_road, [&](std::size_t field, Value const& item) -> ReadResult<void> {
        switch (field) {
        case 0: m.format = TRY(toml::read_integer<std::uint32_t>(item, s_road)); break;
        case 1: m.id = TRY(modpack_text(item)); break;
        case 2: m.name = TRY(modpack_text(item)); break;
        case 3: m.version = TRY(modpack_text(item)); break;
        case 4: m.description = TRY(modpack_text(item)); break;
        case 5: m.authors = TRY(toml::read_list<std::string>(item, s_road, modpack_text)); break;
        case 6: m.game = TRY(modpack_text(item)); break;
        default: m.mods = TRY(toml::read_list<PackMod>(item, s_road, read_pack_mod));
        }
        return {};
    });
    if (!read) {
        auto error = std::move(read).error();
        // Filled in here because the nested readers see only values, not the text they came from.
        error.source = std::string(source);
        return tl::unexpected(std::move(error));
    }
    return m;
}

}  // namespace varneth::mod_package::modpack
