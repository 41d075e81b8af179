// Declaration folders of the game workspace: one Rust file per area, ordered by the
// "// catalog-order: N" line of each file, and the error type of the vocabulary
// readers with its fixed messages.
// Thread rule: plain functions; reads files on the caller's thread.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace varneth::mod_api_gen {

struct VocabError {
    enum class Kind {
        Io,
        FileContent,
        HookNameMissing,
        DuplicateHook,
        Hook,
        DocMissing,
        NotStrings,
        InvalidContract,
        AnsweredBy,
        Owner,
        ScopeAndKey,
        NoNativeHooks,
        LegacyHookFile,
        InvalidFileName,
    };
    Kind kind = Kind::Io;
    // The kind's texts in the order its message names them (path, name, key, message).
    std::vector<std::string> fields;

    // The message the user reads.
    std::string message() const;
    bool operator==(VocabError const&) const = default;
};

// The area names of a declaration folder in catalogue order: "base" first, then by
// catalogue number, areas without one after, then by name.
Result<std::vector<std::string>, VocabError> read_declaration_folder(std::filesystem::path const& folder);

}  // namespace varneth::mod_api_gen
