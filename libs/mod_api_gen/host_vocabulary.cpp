/*
 * Reads trait declarations from a folder of Rust files and sorts their methods by area and role.
 * The file's stem in upper camel case is the area name, and a trait gets a role when its name is
 * that area name followed by the role's name. Specially listed traits are accepted without adding
 * methods, and other items except imports end the reading with an error. Each area keeps its
 * syntax tree beside the methods that point into it.
 */
#include "mod_api_gen/host_vocabulary.hpp"

#include <fmt/format.h>

#include <cctype>

#include "base/files.hpp"
#include "mod_api_gen/declarations.hpp"
#include "rust_syntax/tokens.hpp"

namespace varneth::mod_api_gen {

namespace rs = rust_syntax;

namespace {

constexpr HostRole k_roles[] = {HostRole::Host,          HostRole::ServerHost, HostRole::ClientHost,
                                HostRole::Backend,       HostRole::ClientBackend, HostRole::BackendMut,
                                HostRole::ClientBackendMut};

// Traits allowed in one area although their names fit no role.
struct ListedTraits {
    std::string_view area;
    std::vector<std::string_view> traits;
};

ListedTraits const k_listed[] = {
    {"Draw", {"DrawContext", "WorldDrawContext", "CameraDrawContext", "BlockEntityDrawContext"}},
    {"Services",
     {"Levels", "Players", "Commands", "Messages", "Profiles", "RenderAssets", "ClientSession", "RuntimeLevels",
      "InstanceGroups"}},
};

// Area and trait must both match: `Levels` is accepted in `Services` and nowhere else.
bool is_listed(std::string_view area, std::string_view trait) {
    for (auto const& row : k_listed) {
        if (row.area == area) {
            for (auto name : row.traits) {
                if (name == trait) {
                    return true;
                }
            }
        }
    }
    return false;
}

}  // namespace

std::string_view role_name(HostRole role) {
    // Indexed by the enum's value, so the order must stay that of `HostRole`.
    static constexpr std::string_view names[] = {"Host",          "ServerHost", "ClientHost",      "Backend",
                                                 "ClientBackend", "BackendMut", "ClientBackendMut"};
    return names[static_cast<std::size_t>(role)];
}

std::string upper_camel_case(std::string_view stem) {
    // Starts with one empty word so that `back()` is valid for the first character. Separators in
    // a row leave empty words, which add nothing to the result.
    std::vector<std::string> words(1);
    for (std::size_t i = 0; i < stem.size(); ++i) {
        char c = stem[i];
        if (c == '_' || c == '-' || c == ' ') {
            words.emplace_back();
            continue;
        }
        // A step from lower to upper case starts a word, so `blockEntity` gives `BlockEntity`.
        // `HTTPServer` has no such step and becomes `Httpserver`.
        bool boundary = i > 0 && std::islower(static_cast<unsigned char>(stem[i - 1])) &&
                        std::isupper(static_cast<unsigned char>(c));
        if (boundary) {
            words.emplace_back();
        }
        words.back() += c;
    }
    std::string out;
    for (auto const& word : words) {
        for (std::size_t i = 0; i < word.size(); ++i) {
            // The cast is needed because the character functions are undefined for most negative
            // values.
            auto c = static_cast<unsigned char>(word[i]);
            out += static_cast<char>(i == 0 ? std::toupper(c) : std::tolower(c));
        }
    }
    return out;
}

Result<std::vector<HostArea>> read_host_vocabulary(std::filesystem::path const& root,
                                                   std::function<void(std::string_view)> const& rerun_lines) {
    std::filesystem::path folder = root / "crates" / "varneth-mod-vocab" / "src" / "host";
    auto stems = read_declaration_folder(folder);
    if (!stems) {
        return fail("{}", stems.error().message());
    }
    std::vector<HostArea> areas;
    for (auto const& stem : *stems) {
        std::filesystem::path path = folder / (stem + ".rs");
        std::string const shown = path.string();
        // Announced before the read, so a file that then fails to read or parse is named as well.
        rerun_lines(fmt::format("cargo:rerun-if-changed={}", shown));
        auto text = TRY(base::read_whole_file(path));
        auto file = TRY(rs::parse_file(shown, std::move(text)));
        HostArea area{stem, upper_camel_case(stem), {}, file};
        for (auto const& item : rs::items_of(file->root())) {
            std::string_view kind = item.node.kind();
            if (kind == "use_declaration") {
                continue;
            }
            if (kind != "trait_item") {
                std::string_view word = (kind == "macro_invocation" || kind == "macro_definition") ? "macro"
                                        : kind == "mod_item"                                       ? "module"
                                                                                                   : "item";
                return fail("{}: unsupported {} in host area `{}`: only imports and declared traits are allowed, "
                            "found `{}`",
                            shown, word, area.name, rs::print(item));
            }
            std::string trait(item.node.field("name").text());
            bool matched = false;
            for (HostRole role : k_roles) {
                // Whole names are compared, so in area `World` the trait `WorldClientHost` matches
                // `ClientHost` and can't be taken for `Host`.
                if (trait == area.name + std::string(role_name(role))) {
                    std::vector<HostMethod> methods;
                    for (auto const& member : rs::items_of(item.node)) {
                        // Takes methods with and without a default body; other members are passed
                        // over.
                        if (member.node.is("function_item") || member.node.is("function_signature_item")) {
                            methods.push_back({std::string(member.node.field("name").text()), member});
                        }
                    }
                    // Set even when the trait has no methods, so an impl block is still generated
                    // for it.
                    area.roles[role] = std::move(methods);
                    matched = true;
                    break;
                }
            }
            if (!matched && !is_listed(area.name, trait)) {
                return fail("{}: unrecognised trait `{}`: expected `{}<Host|ServerHost|ClientHost|Backend|"
                            "ClientBackend|BackendMut|ClientBackendMut>` or an explicitly listed draw context or service",
                            shown, trait, area.name);
            }
        }
        areas.push_back(std::move(area));
    }
    // Watching the folder covers files added or removed later. This is reached only when every
    // file was accepted.
    rerun_lines(fmt::format("cargo:rerun-if-changed={}", folder.string()));
    return areas;
}

}  // namespace varneth::mod_api_gen
