// The inventory of a game jar: every class, the source file it was compiled from, its
// package and its method count, read from the class files themselves (as far as the
// constant pool, the member counts and the SourceFile attribute).
// Thread rule: any thread; nothing is shared, so both jars can be read at once.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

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
    // The SourceFile attribute's text; empty when absent or not read.
    std::string source_file;
    // The internal names ("/" between package parts) of the class, its superclass and
    // its interfaces in file order; each empty when its constant can't be resolved.
    std::string name;
    std::string super_name;
    std::vector<std::string> interfaces;
    // The declared methods' names, in file order.
    std::vector<std::string> method_names;
    // The names of the constant pool's class constants, and the text of every UTF-8
    // constant, in pool order (invalid UTF-8 replaced).
    std::vector<std::string> class_names;
    std::vector<std::string> texts;
};

// Whether the class's own attributes are read (for its SourceFile) or left unread, so
// that whatever follows the methods can't refuse the file.
enum class ClassAttributes { Read, Unread };

// "Truncated class file", "Invalid class file magic", "Unknown constant pool tag: N",
// "Malformed SourceFile attribute", "SourceFile points outside the constant pool".
Result<ClassFacts> parse_class_file(std::string_view bytes, ClassAttributes attributes = ClassAttributes::Read);

}  // namespace varneth::prepare
