/*
 * Builds the manifest line by line into one string, passing each text value through a quoting
 * helper. The first value that cannot be quoted ends the build, and its error is returned instead
 * of partial text.
 */
#include "support/modpack_text.hpp"

#include <fmt/core.h>

#include "base/text.hpp"
#include "base/toml.hpp"

namespace varneth::testing {

namespace {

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

Result<std::string> modpack_manifest_text(mod_package::modpack::Manifest const& manifest) {
    std::string out = fmt::format("format = {}\n", manifest.format);
    TRY(write_text(out, "id", manifest.id));
    TRY(write_text(out, "name", manifest.name));
    TRY(write_text(out, "version", manifest.version));
    if (!manifest.description.empty()) {
        TRY(write_text(out, "description", manifest.description));
    }
    out += "authors = [";
    // Authors a and b give authors = ["a", "b"]; none gives an empty array.
    for (std::size_t i = 0; i < manifest.authors.size(); ++i) {
        out += (i == 0 ? "" : ", ") + TRY(basic_string(manifest.authors[i]));
    }
    out += "]\n";
    TRY(write_text(out, "game", manifest.game));
    if (manifest.mods.empty()) {
        // TOML forbids extending a plain array with [[mods]], so this is written only when no
        // table follows.
        out += "mods = []\n";
    }
    for (auto const& mod : manifest.mods) {
        // Keys after this header belong to the new table, so top-level keys must come before the
        // loop.
        out += "\n[[mods]]\n";
        TRY(write_text(out, "id", mod.id));
        TRY(write_text(out, "version", mod.version));
        TRY(write_text(out, "sha256", mod.sha256));
        out += fmt::format("on = {}\n", mod.on);
    }
    return out;
}

}  // namespace varneth::testing
