#include "game_discovery/module_lists.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <system_error>

#include "base/files.hpp"
#include "base/text.hpp"
#include "rust_syntax/syntax.hpp"

namespace varneth::game_discovery {

namespace fs = std::filesystem;
namespace rs = rust_syntax;

namespace {

Result<fs::path> canonical_file(fs::path const& path) {
    std::error_code error;
    fs::path out = fs::canonical(path, error);
    if (error) {
        return fail("{}: {}", path.string(), error.message());
    }
    return out;
}

std::string module_line(fs::path const& file, std::string_view name) {
    return fmt::format("#[path = {}] mod {};\n", base::quoted_text(file.string()), name);
}

// Whether an impl block's self type is the single-segment path `Game`.
bool is_game_impl(rs::Node impl_block) {
    rs::Node type = impl_block.field("type");
    if (type && type.is("generic_type")) {
        type = type.field("type");
    }
    return type && type.is("type_identifier") && type.text() == "Game";
}

Result<void> check_game_methods(fs::path const& file, bool shared) {
    auto text = TRY(base::read_whole_file(file));
    auto parsed = rs::parse_file(file.string(), std::move(text));
    if (!parsed) {
        return fail("{}", parsed.error().substr(file.string().size() + 2));
    }
    std::string const refusal = fmt::format("{}: put Game methods in an action area", file.string());
    for (auto const& item : rs::items_of((*parsed)->root())) {
        if (!item.node.is("impl_item") || !is_game_impl(item.node)) {
            continue;
        }
        if (!shared) {
            return fail("{}", refusal);
        }
        for (auto const& member : rs::items_of(item.node)) {
            bool function = member.node.is("function_item");
            std::string_view name = function ? member.node.field("name").text() : std::string_view();
            bool has_receiver = false;
            if (function) {
                for (rs::Node parameter : member.node.field("parameters").named_children()) {
                    rs::Node pattern = parameter.is("parameter") ? parameter.field("pattern") : rs::Node();
                    has_receiver = has_receiver || parameter.is("self_parameter") || (pattern && pattern.is("self"));
                }
            }
            bool allowed = function && !has_receiver &&
                           (name == "vehicle_has_other_viewers" || name.starts_with("__fnr_"));
            if (!allowed) {
                return fail("{}", refusal);
            }
        }
    }
    return {};
}

}  // namespace

Result<std::string> native_hook_module_list_text(fs::path const& root) {
    fs::path folder = root / "crates" / "varneth-client" / "src" / "game" / "native_hooks";
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    if (error) {
        return fail("{}: {}", folder.string(), error.message());
    }
    std::vector<fs::path> files;
    for (auto const& entry : entries) {
        if (entry.path().extension() == ".rs" && entry.path().filename() != "fire.rs") {
            files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end(), [](fs::path const& a, fs::path const& b) { return a.native() < b.native(); });
    std::string out;
    for (auto const& file : files) {
        std::string stem = file.stem().string();
        if (stem.empty() || !base::is_valid_utf8(stem)) {
            return fail("{}: invalid native hook module name", file.string());
        }
        if (stem == "shared" || stem == "mod") {
            continue;
        }
        TRY(rs::parse_identifier(stem));
        out += module_line(TRY(canonical_file(file)), stem);
    }
    return out;
}

Result<std::string> lan_action_module_list_text(fs::path const& folder, std::vector<std::string> const& areas) {
    std::vector<std::string> names = areas;
    names.emplace_back("mod");
    std::string out;
    for (auto const& name : names) {
        fs::path file = folder / (name + ".rs");
        if (name == "shared" || name == "mod") {
            TRY(check_game_methods(file, name == "shared"));
            continue;
        }
        out += module_line(TRY(canonical_file(file)), name);
    }
    return out;
}

}  // namespace varneth::game_discovery
