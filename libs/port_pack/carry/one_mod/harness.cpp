#include "port_pack/carry/one_mod/harness.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <set>
#include <string_view>
#include <system_error>

#include "base/files.hpp"
#include "base/text.hpp"
#include "mod_package/files/package_layout.hpp"
#include "port_pack/carry/carried_files.hpp"
#include "port_pack/port_paths.hpp"

namespace varneth::port_pack::carry {

namespace {

namespace fs = std::filesystem;

// One carried entry is at most 64 MiB; a larger file is no file the carry wrote.
constexpr std::uint64_t k_file_limit = 64ull << 20;

struct Harness {
    fs::path root;
    HarnessResult result{};

    HarnessCheck& check(std::string_view name) {
        auto found = std::ranges::find(result.checks, name, &HarnessCheck::name);
        if (found != result.checks.end()) return *found;
        return result.checks.emplace_back(HarnessCheck{.name = std::string(name)});
    }
    void pass(std::string_view name) { ++check(name).passed; }
    void fail(std::string_view name, std::string sentence) {
        ++check(name).failed;
        result.failures.push_back(std::move(sentence));
    }
};

// The package's regular files below `folder`, as "/"-joined names relative to the
// root, sorted. Links are neither followed nor listed: the carry writes none.
std::vector<std::string> package_files(fs::path const& root, std::string_view folder) {
    std::vector<std::string> names;
    std::error_code error;
    fs::recursive_directory_iterator it(root / folder, fs::directory_options::none, error), end;
    for (; !error && it != end; it.increment(error)) {
        if (it->symlink_status(error).type() != fs::file_type::regular) continue;
        names.push_back(it->path().lexically_relative(root).generic_string());
    }
    std::ranges::sort(names);
    return names;
}

// Every string held by a member named "model", at any depth: a blockstate's variants
// and multipart parts, an item definition's nested model kinds.
void collect_models(Json const& value, std::vector<std::string>& models) {
    if (value.is_object()) {
        for (auto const& [key, member] : value.items()) {
            if (key == "model" && member.is_string()) {
                models.push_back(member.get<std::string>());
            } else {
                collect_models(member, models);
            }
        }
    } else if (value.is_array()) {
        for (auto const& element : value) collect_models(element, models);
    }
}

void check_models(Harness& harness, std::string const& name, Json const& value, std::set<std::string> const& own) {
    std::vector<std::string> models;
    collect_models(value, models);
    for (auto const& model : models) {
        auto colon = model.find(':');
        auto name_space = colon == std::string::npos ? std::string("minecraft") : model.substr(0, colon);
        // The game's models and other mods' are not the package's to hold.
        if (!own.contains(name_space)) continue;
        auto relative = "assets/" + name_space + "/models/" + model.substr(colon + 1) + ".json";
        // A model id may hold ".." or "\": it names no file until it passes the path rule.
        if (auto safe = check_relative_path(relative); !safe) {
            harness.fail("models", fmt::format("{}: model {}: {}", name, model, safe.error()));
            continue;
        }
        std::error_code error;
        if (fs::symlink_status(harness.root / relative, error).type() == fs::file_type::regular) {
            harness.pass("models");
        } else {
            harness.fail("models", fmt::format("{}: model {} is not in the package", name, model));
        }
    }
}

bool names_models(std::string const& name) {
    // assets/{namespace}/blockstates/… or assets/{namespace}/items/…
    auto second = name.find('/', 7);
    if (second == std::string::npos) return false;
    std::string_view rest = std::string_view(name).substr(second + 1);
    return rest.starts_with("blockstates/") || rest.starts_with("items/");
}

}  // namespace

Result<HarnessResult> run_carry_harness(fs::path const& mod_dir) {
    Harness harness{.root = mod_dir / "carry"};
    // The three checks are always written, so a result with nothing to compare still
    // shows which ones ran.
    for (auto name : {"package", "json", "models"}) harness.check(name);

    std::set<std::string> own;
    if (auto checked = mod_package::files::check_package_layout(harness.root); checked) {
        harness.pass("package");
        own.insert(checked->manifest.id);
        own.insert(checked->manifest.namespaces.begin(), checked->manifest.namespaces.end());
    } else {
        harness.fail("package", fmt::format("{}: {}", base::utf8_lossy(harness.root.native()), checked.error()));
    }

    for (auto folder : {"assets", "data"}) {
        for (auto const& name : package_files(harness.root, folder)) {
            if (!name.ends_with(".json")) continue;
            auto bytes = base::read_whole_file(harness.root / name, k_file_limit);
            if (!bytes) {
                harness.fail("json", bytes.error());
                continue;
            }
            // Read as the carry reads the jar's files: a BOM and comments are no fault.
            auto value = parse_json_lenient(*bytes);
            if (!value) {
                harness.fail("json", fmt::format("{}: not JSON", name));
                continue;
            }
            harness.pass("json");
            if (std::string_view(folder) == "assets" && names_models(name)) check_models(harness, name, *value, own);
        }
    }

    Json checks = Json::object();
    for (auto const& check : harness.result.checks) {
        checks[check.name] = {{"passed", check.passed}, {"failed", check.failed}};
    }
    Json file = {{"passed", harness.result.passed()}, {"checks", checks}, {"failures", harness.result.failures}};
    TRY(base::create_folders(mod_dir / "harness"));
    TRY(base::write_file_atomic(mod_dir / "harness" / "result.json", file.dump(2) + "\n"));
    return std::move(harness.result);
}

std::string harness_summary(HarnessResult const& result) {
    auto green = std::ranges::count_if(result.checks, [](HarnessCheck const& check) { return check.failed == 0; });
    auto text = fmt::format("harness: {} of {} checks passed", green, result.checks.size());
    if (!result.failures.empty()) text += fmt::format("; {}", result.failures.front());
    return text;
}

}  // namespace varneth::port_pack::carry
