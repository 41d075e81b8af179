// The value enumerations that command records carry, each with the one word that names
// it on the command line and, for some, a help text that the long help shows. The
// words are the only accepted forms: compared exactly, letter case included, no
// aliases, and listed everywhere in declaration order.
// Thread rule: constant tables.
#pragma once

#include "base/result.hpp"

#include <array>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "cli/grammar.hpp"

namespace varneth::cli {

enum class Shell { Bash, Elvish, Fish, Powershell, Zsh };
enum class PackKind { Resource, Shader };
enum class ContentKind { Mod, Resource, Modpack, Shader, Datapack };
enum class ModSource { Modrinth, Curseforge, Varneth };
enum class ExportFormat { Mrpack, Zip };
enum class NativeBuildProfile { Optimized };
enum class StorageCategory { BuildFiles, PrebuiltGames, SpareGameBuilds, RustCompiler, OtherCaches };

// What `storage --clear` asks for: one category, or every row when `category` is absent.
struct StorageClear {
    std::optional<StorageCategory> category;
    bool operator==(StorageClear const&) const = default;
};

template <class E>
struct EnumWord {
    E value;
    std::string_view word;
    std::string_view help;
};

std::span<EnumWord<Shell> const> enum_words(Shell);
std::span<EnumWord<PackKind> const> enum_words(PackKind);
std::span<EnumWord<ContentKind> const> enum_words(ContentKind);
std::span<EnumWord<ModSource> const> enum_words(ModSource);
std::span<EnumWord<ExportFormat> const> enum_words(ExportFormat);
std::span<EnumWord<NativeBuildProfile> const> enum_words(NativeBuildProfile);
std::span<EnumWord<StorageCategory> const> enum_words(StorageCategory);

template <class E>
std::optional<E> parse_enum_word(std::string_view word) {
    for (auto const& entry : enum_words(E{})) {
        if (entry.word == word) {
            return entry.value;
        }
    }
    return std::nullopt;
}

template <class E>
std::string_view enum_word(E value) {
    for (auto const& entry : enum_words(E{})) {
        if (entry.value == value) {
            return entry.word;
        }
    }
    return {};
}

// What one value offers the parser: its word and its help text, no alias, not hidden.
template <class E>
PossibleValue possible_value(E value) {
    for (auto const& entry : enum_words(E{})) {
        if (entry.value == value) {
            return {std::string(entry.word), std::string(entry.help)};
        }
    }
    return {};
}

// The possible values an argument of this enumeration offers the parser, in
// declaration order.
template <class E>
std::vector<PossibleValue> possible_values_of() {
    std::vector<PossibleValue> values;
    for (auto const& entry : enum_words(E{})) {
        values.push_back(possible_value(entry.value));
    }
    return values;
}

// The value rule of `storage --clear`: a category's word, or "all".
std::optional<StorageClear> parse_storage_category(std::string_view word);

}  // namespace varneth::cli
