// SPIRV-Tools' validator as a shared object of its own, built into the library that
// uses it (CMakeLists.txt) and loaded the first time a module is validated. Its opcode,
// operand and extended-instruction tables are some 200 KB of pointers, relocated page by
// page wherever they are loaded: left in the executable, every process paid for them at
// start, a `--help` as much as a shader check. Only the one C function below is exported;
// the archive's own symbols stay inside the object.
#include <spirv-tools/libspirv.hpp>

#include <cstddef>
#include <cstdint>
#include <string>

// True when the words are valid SPIR-V for Vulkan 1.1 (1.2 with `ray_query`). Otherwise
// `note` gets the first error message, when the validator gave one.
extern "C" __attribute__((visibility("default"))) bool varneth_validate_spirv(
    std::uint32_t const* words, std::size_t count, bool ray_query, void (*note)(void* context, char const* message),
    void* context) {
    spvtools::SpirvTools tools(ray_query ? SPV_ENV_VULKAN_1_2 : SPV_ENV_VULKAN_1_1);
    std::string first;
    tools.SetMessageConsumer([&](spv_message_level_t level, char const*, spv_position_t const&, char const* message) {
        if (first.empty() && level <= SPV_MSG_ERROR) first = message;
    });
    if (tools.Validate(words, count)) return true;
    if (!first.empty()) note(context, first.c_str());
    return false;
}
