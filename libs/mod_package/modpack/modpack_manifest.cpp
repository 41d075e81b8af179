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

constexpr toml::FieldRule s_modpack_fields[] = {
    {"format", Presence::Required},     {"id", Presence::Required},        {"name", Presence::Required},
    {"version", Presence::Required},    {"description", Presence::Defaulted}, {"authors", Presence::Defaulted},
    {"game", Presence::Required},       {"mods", Presence::Defaulted}};
constexpr toml::RecordShape s_modpack{"Manifest", s_modpack_fields, toml::UnknownKeys::Refuse,
                                      toml::ArrayForm::Allowed};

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
        default: mod.on = TRY(toml::read_boolean(item, s_road));
        }
        return {};
    }));
    return mod;
}

// A TOML basic string: quotes and backslashes escaped, control characters as the
// short escapes or \uXXXX.
Result<std::string> basic_string(std::string_view text) {
    if (!base::is_valid_utf8(text)) {
        return fail("invalid UTF-8 in a text value");
    }
    return base::toml::basic_string(text);
}

Result<void> write_text(std::string& out, std::string_view key, std::string_view text) {
    out += fmt::format("{} = {}\n", key, TRY(basic_string(text)));
    return {};
}

}  // namespace

Result<std::string> write_modpack_manifest(Manifest const& manifest) {
    std::string out = fmt::format("format = {}\n", manifest.format);
    TRY(write_text(out, "id", manifest.id));
    TRY(write_text(out, "name", manifest.name));
    TRY(write_text(out, "version", manifest.version));
    if (!manifest.description.empty()) {
        TRY(write_text(out, "description", manifest.description));
    }
    out += "authors = [";
    for (std::size_t i = 0; i < manifest.authors.size(); ++i) {
        out += (i == 0 ? "" : ", ") + TRY(basic_string(manifest.authors[i]));
    }
    out += "]\n";
    TRY(write_text(out, "game", manifest.game));
    if (manifest.mods.empty()) {
        out += "mods = []\n";
    }
    for (auto const& mod : manifest.mods) {
        out += "\n[[mods]]\n";
        TRY(write_text(out, "id", mod.id));
        TRY(write_text(out, "version", mod.version));
        TRY(write_text(out, "sha256", mod.sha256));
        out += fmt::format("on = {}\n", mod.on);
    }
    return out;
}

ReadResult<Manifest> parse_modpack_manifest(std::string_view source) {
    auto table = toml::parse(source);
    if (!table) {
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
        error.source = std::string(source);
        return tl::unexpected(std::move(error));
    }
    return m;
}

}  // namespace varneth::mod_package::modpack
