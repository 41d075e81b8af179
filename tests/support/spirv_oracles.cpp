/*
 * Hands SPIR-V words to command-line tools and returns the first complaint, or an empty string
 * when there is none. Each check writes its files into a temporary folder that goes away when the
 * check ends. oracle_failures keeps its verdicts in a map shared by the whole process and guarded
 * by a mutex, while spirv_val_failures runs its tool on every call.
 */
#include "support/spirv_oracles.hpp"

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <tuple>

#include "base/process.hpp"
#include "support/temp_root.hpp"

namespace varneth::shader_api::spirv::testing {

namespace {

namespace fs = std::filesystem;

// The tool's complaint, or empty when it succeeded.
std::string run(std::string const& program, std::vector<std::string> args) {
    base::ChildSpec spec;
    spec.program = program;
    spec.args = std::move(args);
    auto ran = base::run_capture(std::move(spec));
    if (!ran) return program + " could not run: " + ran.error();
    if (ran->status.succeeded()) return {};
    // The program's name leads the text, so a tool that fails without printing anything still
    // gives a non-empty answer.
    return program + ": " + ran->stderr_text + ran->stdout_text;
}

void write_words(fs::path const& path, std::vector<std::uint32_t> const& words) {
    std::ofstream out(path, std::ios::binary);
    // Four bytes a word in the host's byte order, so 5 words make a file of 20 bytes.
    out.write(reinterpret_cast<char const*>(words.data()), static_cast<std::streamsize>(words.size() * 4));
}

struct Folder {
    fs::path path = varneth::testing::make_temp_folder("spirv-oracle");
    ~Folder() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

}  // namespace

std::string spirv_val_failures(std::vector<std::uint32_t> const& words, bool ray_query) {
    Folder folder;
    write_words(folder.path / "module.spv", words);
    return run("spirv-val", {"--target-env", ray_query ? "vulkan1.2" : "vulkan1.1", (folder.path / "module.spv").string()});
}

namespace {

// What oracle_failures answers, worked out by running the tools.
std::string judged(std::vector<std::uint32_t> const& words, bool ray_query, wgsl::ShaderStage stage) {
    Folder folder;
    auto spv = (folder.path / "module.spv").string();
    write_words(spv, words);
    std::string environment = ray_query ? "vulkan1.2" : "vulkan1.1";
    if (auto failure = run("spirv-val", {"--target-env", environment, spv}); !failure.empty()) return failure;
    // glslangValidator takes the stage from the file's extension, so the name matters; stages
    // other than vertex and fragment become "comp".
    char const* extension = stage == wgsl::ShaderStage::Vertex ? "vert" : stage == wgsl::ShaderStage::Fragment ? "frag" : "comp";
    auto glsl = (folder.path / (std::string("module.") + extension)).string();
    if (auto failure = run("spirv-cross", {spv, "--version", ray_query ? "460" : "450", "--vulkan-semantics", "--output", glsl});
        !failure.empty()) {
        return failure;
    }
    auto again = (folder.path / "again.spv").string();
    if (auto failure = run("glslangValidator", {"-V", "--target-env", environment, glsl, "-o", again}); !failure.empty()) {
        return failure;
    }
    return run("spirv-val", {"--target-env", environment, again});
}

}  // namespace

// Worked out once for each module a process asks about: entry points of different stages
// and packs are often translated to the same words, and glslang alone takes a tenth of a
// second to start.
std::string oracle_failures(std::vector<std::uint32_t> const& words, bool ray_query, wgsl::ShaderStage stage) {
    static std::mutex mutex;
    static std::map<std::tuple<std::vector<std::uint32_t>, bool, wgsl::ShaderStage>, std::string> verdicts;
    auto key = std::tuple(words, ray_query, stage);
    {
        std::lock_guard lock(mutex);
        if (auto known = verdicts.find(key); known != verdicts.end()) return known->second;
    }
    // The tools run with the mutex released, so different modules can be judged at once. Two
    // threads that miss on the same key both run them, and emplace keeps the verdict stored first.
    auto verdict = judged(words, ray_query, stage);
    std::lock_guard lock(mutex);
    return verdicts.emplace(std::move(key), std::move(verdict)).first->second;
}

}  // namespace varneth::shader_api::spirv::testing
