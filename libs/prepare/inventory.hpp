// The inventory of a game jar: every class, the source file it was compiled from, its
// package and its method count, read from the class files themselves (as far as the
// constant pool, the member counts and the SourceFile attribute).
// Thread rule: any thread; nothing is shared, so both jars can be read at once.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "prepare/pyjson.hpp"

namespace varneth::prepare {

namespace fs = std::filesystem;

// {"jar_sha256", "class_count", "expected_source_files", "method_count", "packages",
// "classes"}. A broken class fails as "{entry}: {reason}"; a source name that would
// leave its package, "Unsafe SourceFile attribute in {entry}".
Result<pyjson::Value> jar_inventory(fs::path const& jar);

struct ClassFacts {
    std::uint64_t methods = 0;
    // The SourceFile attribute's text; empty when absent.
    std::string source_file;
};

// "Truncated class file", "Invalid class file magic", "Unknown constant pool tag: N",
// "Malformed SourceFile attribute", "SourceFile points outside the constant pool".
Result<ClassFacts> parse_class_file(std::string_view bytes);

}  // namespace varneth::prepare
