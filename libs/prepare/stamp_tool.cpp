// Build-time helper: writes a C++ source holding the source stamp of a preparation
// source folder, so the launcher knows which versions it can prepare itself. The
// output is rewritten only when the stamp changed, which keeps rebuilds quiet.
#include <cstdio>
#include <filesystem>
#include <string>

#include "prepare/files.hpp"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s SOURCE_FOLDER OUTPUT_CPP\n", argv[0]);
        return 2;
    }
    auto stamp = varneth::prepare::prepare_source_stamp(argv[1]);
    if (!stamp) {
        std::fprintf(stderr, "%s: no preparation sources to stamp\n", argv[1]);
        return 1;
    }
    std::string text =
        "// Generated at build time from libs/prepare/reference; do not edit.\n"
        "#include <string_view>\n\n"
        "namespace varneth::versions::detail {\n"
        "extern std::string_view const k_builtin_preparation_stamp;\n"
        "std::string_view const k_builtin_preparation_stamp = \"" +
        *stamp + "\";\n}\n";
    if (auto written = varneth::prepare::write_if_changed(argv[2], text); !written) {
        std::fprintf(stderr, "%s\n", written.error().c_str());
        return 1;
    }
    return 0;
}
