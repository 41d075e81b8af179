/*
 * Lists the instances found in other launchers' folders, or copies one of them into a new instance
 * here. Both commands start from the same collection step, so a name shown by the listing can be
 * found again by the copy, provided both get the same folder. The listing turns each found
 * instance into text or JSON; the copy narrows the list to exactly one match, settles the version
 * and loader, and then creates the instance. Failures travel back as results, and only successful
 * output is printed here.
 */
#include "cli/other_instances_command.hpp"
#include "cli/args.hpp"
#include "cli/runners.hpp"

#include <fmt/core.h>

#include <cstdio>
#include <nlohmann/json.hpp>

#include "cli/instance_command.hpp"
#include "game/instances/create.hpp"
#include "game/loaders/loader_versions.hpp"
#include "game/minecraft/version_list.hpp"

namespace varneth::cli {

namespace {

using nlohmann::ordered_json;

// "Minecraft {} with {} {}", "Minecraft {}", or the hint that no version is recorded.
std::string other_version_text(instances::OtherInstance const& other) {
    // Checked before the loader: an instance with a loader but no Minecraft version gets only the
    // hint here, while its JSON object still carries the loader.
    if (!other.minecraft) {
        return "Minecraft version not recorded: copy-from --minecraft <version>";
    }
    if (other.loader) {
        return fmt::format("Minecraft {} with {} {}", *other.minecraft, other.loader->first, other.loader->second);
    }
    return fmt::format("Minecraft {}", *other.minecraft);
}

ordered_json other_instance_json(instances::OtherInstance const& other) {
    ordered_json object;
    // The insertion order is the order of the keys in the output.
    object["launcher"] = other.launcher;
    object["name"] = other.name;
    // A missing value becomes null instead of dropping its key, so every object has the same seven
    // keys. Both branches are wrapped because the conditional needs one common type.
    object["minecraft"] = other.minecraft ? ordered_json(*other.minecraft) : ordered_json(nullptr);
    object["loader"] = other.loader ? ordered_json(other.loader->first) : ordered_json(nullptr);
    object["loader_version"] = other.loader ? ordered_json(other.loader->second) : ordered_json(nullptr);
    object["game"] = other.game.string();
    object["shared"] = other.shared;
    return object;
}

}  // namespace

Result<std::vector<instances::OtherInstance>> collect_other_instances(
    std::optional<std::filesystem::path> const& folder) {
    if (folder) {
        std::error_code error;
        // With the error code overload, a path that is missing or can't be examined gives false
        // instead of throwing, and ends in the same failure as a plain file.
        if (!std::filesystem::is_directory(*folder, error)) {
            return fail("{} isn't a folder.", folder->string());
        }
        return instances::find_instances_in_folder(*folder);
    }
    auto user = instances::user_folders();
    if (!user) {
        return fail("No home folder.");
    }
    return instances::find_importable_instances(*user);
}

std::string others_empty_message(std::optional<std::filesystem::path> const& folder) {
    if (folder) {
        return fmt::format(
            "No other launcher's instance found in {}. Name a launcher's own folder (the official launcher's "
            ".minecraft, Prism Launcher, MultiMC, ATLauncher, the Modrinth App, the CurseForge app's minecraft "
            "folder), a folder of instances (instances, or the CurseForge app's Instances), or one instance's "
            "folder.",
            folder->string());
    }
    std::string text = "No other launcher's instance found. Looked in:";
    // Without a home folder the list of places is simply left out and the hint still follows.
    if (auto user = instances::user_folders()) {
        for (auto const& place : instances::launcher_search_folders(*user)) {
            text += "\n    " + place.string();
        }
    }
    return text + "\nKeep yours somewhere else? Name that folder with --folder.";
}

std::optional<instances::Loader> other_loader_choice(instances::OtherInstance const& other) {
    if (!other.loader) {
        return std::nullopt;
    }
    // A recorded loader of an unknown kind gives the same empty result as no loader at all;
    // run_copy_from tells the two apart by also looking at other.loader.
    auto kind = loaders::parse_loader(other.loader->first);
    if (!kind) {
        return std::nullopt;
    }
    return instances::Loader{*kind, other.loader->second};
}

Result<instances::Instance> copy_other_instance(instances::OtherInstance const& other, std::string_view name,
                                                std::optional<std::string_view> minecraft) {
    // The recorded version wins: with 1.20.1 recorded and 1.21 passed in, 1.20.1 is used. The view
    // points into `other`, which outlives this call.
    auto wanted = other.minecraft ? std::optional<std::string_view>(*other.minecraft) : minecraft;
    if (!wanted) {
        return fail("{} doesn't say which Minecraft version {} plays here: name it with --minecraft.", other.launcher,
                    other.name);
    }
    // The version is settled before anything is created, so a failed fetch or an unknown version
    // returns with no instance begun.
    auto list = TRY(minecraft::fetch_minecraft_versions());
    auto version = TRY(minecraft::resolve_minecraft_version(list, *wanted));
    std::function<void(std::filesystem::path const&)> skipped_link = [](std::filesystem::path const& path) {
        print_warning_line(fmt::format("{} is a link: not copied.", path.string()));
    };
    return instances::create_instance_from_other_launcher(name, version.id, other_loader_choice(other), other.game,
                                                          skipped_link, print_left_out_line);
}

RunResult run_others(Command const& command, bool json) {
    auto folder = command[others_args::folder];
    auto found = TRY(collect_other_instances(folder));
    // Comes before the empty check so that finding nothing still prints a JSON document, an empty
    // array, rather than the help text.
    if (json) {
        auto array = ordered_json::array();
        for (auto const& other : found) {
            array.push_back(other_instance_json(other));
        }
        TRY(print_json(array));
        return 0u;
    }
    if (found.empty()) {
        print_text(others_empty_message(folder) + "\n");
        return 0u;
    }
    std::string text;
    for (auto const& other : found) {
        // The name and the folder come from the other launcher's files: each is one value of a line.
        text += fmt::format("{}  ({}, {})\n    {}\n", one_line_text(other.name), other.launcher,
                            one_line_text(other_version_text(other)), one_line_text(other.game.string()));
    }
    print_text(text);
    return 0u;
}

RunResult run_copy_from(Command const& command, bool json) {
    auto const& name = command[others_args::name];
    auto found = TRY(collect_other_instances(command[others_args::folder]));
    std::vector<instances::OtherInstance> named;
    // Not const, because matches are moved out; `found` must not be read after this loop.
    for (auto& other : found) {
        // Byte for byte: the user copies the name from the `others` listing.
        if (other.name == name) {
            named.push_back(std::move(other));
        }
    }
    if (named.empty()) {
        return fail("No other launcher has an instance called {}: varneth-launcher instance others", name);
    }
    // Two matches are refused rather than the first being taken, since the name alone can't say
    // which was meant.
    if (named.size() > 1) {
        return fail("More than one launcher has an instance called {}: say which with --folder.", name);
    }
    auto const& other = named.front();
    auto new_name = command[others_args::new_name].value_or(other.name);
    // Held in a local because the view handed to copy_other_instance points into it.
    auto minecraft = command[others_args::minecraft];
    auto made = copy_other_instance(other, new_name,
                                    minecraft ? std::optional<std::string_view>(*minecraft) : std::nullopt);
    if (!made) {
        return fail(with_rename_hint(new_name, made.error(), "--as"));
    }
    // True only when a loader was recorded but its kind wasn't recognised, the case in which the
    // copy was made without one. Skipped for JSON, where standard output must hold a single
    // document.
    if (!json && other.loader && !other_loader_choice(other)) {
        print_text(fmt::format("{} {} isn't installed for it yet: its mods are copied and wait for it.\n",
                               other.loader->first, other.loader->second));
    }
    TRY(show_instance(json, *made));
    return 0u;
}

}  // namespace varneth::cli
