// The real back ends: SPIRV-Tools' validator for Vulkan, SPIRV-Cross's C API for
// Metal Shading Language and HLSL. Each call makes its own translator context.
#include <dlfcn.h>
#include <spirv_cross_c.h>

#include <fmt/core.h>

#include "base/system_library.hpp"
#include "shader_api/spirv/writer.hpp"
#include "shader_api/trials/trials.hpp"

namespace varneth::shader_api::trials {

// Keeps references to the module and its info, so both must outlive the translation. Only the
// entry point's name is held by value.
Translation::Translation(wgsl::Module const& module, wgsl::ModuleInfo const& info, std::string entry_point,
                         wgsl::ShaderStage stage)
    : m_module(module), m_info(info), m_entry_point(std::move(entry_point)), m_stage(stage) {}

// Writes and validates the SPIR-V on the first call and keeps the outcome in m_spirv, a refusal
// included, so later back ends neither write nor validate again. The reference is mutable because
// the Vulkan back end sets `reported` through it. Nothing here locks, so one Translation belongs
// to one thread at a time.
Translation::Spirv& Translation::spirv() {
    if (m_spirv) return *m_spirv;
    Spirv out;
    auto written = spirv::write_spirv(m_module, m_info, m_entry_point);
    if (!written) {
        // The words stay empty when the writer refuses. Readers must look at `refusal` before they
        // use them, as from_spirv does.
        out.refusal = std::move(written.error());
    } else {
        out.words = std::move(written->words);
        out.ray_query = written->ray_query;
        // The writer says whether the entry point needs ray queries, and that flag picks the
        // Vulkan version the validator checks against.
        out.refusal = validate_spirv(out.words, out.ray_query);
    }
    m_spirv = std::move(out);
    return *m_spirv;
}

namespace {

// The validator's shared object, built in (spirv_validator_library.cpp, generated).
extern "C" unsigned char const varneth_spirv_validator_begin[];
// Marks the end of the image; load_validator passes the two symbols together as its bounds.
extern "C" unsigned char const varneth_spirv_validator_end[];

using ValidateSpirv = bool (*)(std::uint32_t const* words, std::size_t count, bool ray_query,
                               void (*note)(void* context, char const* message), void* context);

// Must stay a view of a whole literal: load_validator passes its data() without the length, which
// relies on the terminating zero.
constexpr std::string_view k_validator_name = "libvarneth-spirv-validator.so";

// Gives each way the load can fail the same opening words, so that a refusal caused by the loader
// can be told from a verdict on the shader.
tl::unexpected<std::string> validator_failure(std::string_view why) {
    return fail("the SPIR-V validator could not be loaded: {}", why);
}

// Loaded the first time a module is validated, from the bytes built into the program.
Result<ValidateSpirv> load_validator() {
    auto path = base::built_in_library_path(
        k_validator_name.data(), {varneth_spirv_validator_begin, varneth_spirv_validator_end});
    if (!path) return validator_failure(path.error());
    // RTLD_NOW resolves the object's symbols here, so a missing one fails the load instead of a
    // later call. RTLD_LOCAL keeps its symbols from serving libraries loaded afterwards. The
    // handle is not closed, because validate_spirv keeps a pointer into the object for the rest of
    // the process.
    void* handle = ::dlopen(path->c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        // Reading dlerror also clears it, so it is called once and its result kept; it may be
        // null.
        char const* reason = ::dlerror();
        return validator_failure(reason != nullptr ? reason : "the loader gave no reason");
    }
    // The lookup goes by name alone and the cast is unchecked. A change to the parameters of
    // varneth_validate_spirv has to be made in ValidateSpirv too, or the call passes its arguments
    // wrongly without any error.
    auto validate = reinterpret_cast<ValidateSpirv>(::dlsym(handle, "varneth_validate_spirv"));
    if (validate == nullptr) return validator_failure("it lacks varneth_validate_spirv");
    return validate;
}

}  // namespace

std::optional<std::string> validate_spirv(std::vector<std::uint32_t> const& words, bool ray_query) {
    // The outcome of the load is kept, good or bad: after a failed load each later call returns
    // the same error and does not try again.
    static Result<ValidateSpirv> const s_validate = load_validator();
    if (!s_validate) return s_validate.error();
    std::string first;
    // The lambda captures nothing, so it converts to the plain function pointer the C interface
    // takes; the string to fill travels as `context`. The message is copied at once because it
    // points into a local string of the validator function, gone when that returns.
    auto note = [](void* context, char const* message) { *static_cast<std::string*>(context) = message; };
    if ((*s_validate)(words.data(), words.size(), ray_query, note, &first)) return std::nullopt;
    // The validator can refuse without a message. The stand-by text keeps the refusal from being
    // blank when it is printed.
    return first.empty() ? std::string("the SPIR-V is invalid") : first;
}

namespace {

// Stages other than vertex and fragment come out as compute, and that would include None;
// run_trials skips functions with that stage before it makes a Translation.
SpvExecutionModel execution_model(wgsl::ShaderStage stage) {
    switch (stage) {
        case wgsl::ShaderStage::Vertex: return SpvExecutionModelVertex;
        case wgsl::ShaderStage::Fragment: return SpvExecutionModelFragment;
        default: return SpvExecutionModelGLCompute;
    }
}

// SPIRV-Cross, loaded by its fixed soname the first time a shader is translated, so
// that commands which never translate one don't map it (a large C++ library) to start.
struct Cross {
    // Taking the types from the header's declarations keeps each pointer's signature in step with
    // it. The operand of decltype is not evaluated, so this creates no link-time need for the
    // library.
    decltype(&spvc_context_create) context_create = nullptr;
    decltype(&spvc_context_set_error_callback) set_error_callback = nullptr;
    decltype(&spvc_context_parse_spirv) parse_spirv = nullptr;
    decltype(&spvc_context_create_compiler) create_compiler = nullptr;
    decltype(&spvc_compiler_set_entry_point) set_entry_point = nullptr;
    decltype(&spvc_compiler_hlsl_remap_num_workgroups_builtin) hlsl_remap_num_workgroups = nullptr;
    decltype(&spvc_compiler_create_compiler_options) create_options = nullptr;
    decltype(&spvc_compiler_options_set_uint) options_set_uint = nullptr;
    decltype(&spvc_compiler_install_compiler_options) install_options = nullptr;
    decltype(&spvc_compiler_compile) compile = nullptr;
    decltype(&spvc_context_get_last_error_string) last_error = nullptr;
    decltype(&spvc_context_destroy) context_destroy = nullptr;
};

Result<Cross> load_cross() {
    auto library = TRY(base::SystemLibrary::open("libspirv-cross-c-shared.so.0", "Translating shaders"));
    Cross cross;
    // The chain stops at the first name that does not bind, so a Cross is handed out only when
    // each of its pointers was bound. A new member needs its own line here, or it stays null until
    // it is called.
    bool bound = library.bind("spvc_context_create", cross.context_create) &&
                 library.bind("spvc_context_set_error_callback", cross.set_error_callback) &&
                 library.bind("spvc_context_parse_spirv", cross.parse_spirv) &&
                 library.bind("spvc_context_create_compiler", cross.create_compiler) &&
                 library.bind("spvc_compiler_set_entry_point", cross.set_entry_point) &&
                 library.bind("spvc_compiler_hlsl_remap_num_workgroups_builtin", cross.hlsl_remap_num_workgroups) &&
                 library.bind("spvc_compiler_create_compiler_options", cross.create_options) &&
                 library.bind("spvc_compiler_options_set_uint", cross.options_set_uint) &&
                 library.bind("spvc_compiler_install_compiler_options", cross.install_options) &&
                 library.bind("spvc_compiler_compile", cross.compile) &&
                 library.bind("spvc_context_get_last_error_string", cross.last_error) &&
                 library.bind("spvc_context_destroy", cross.context_destroy);
    if (!bound) {
        return library.failure();
    }
    return cross;
}

// Loaded once, by the first caller; a static's start-up is thread-safe.
Result<Cross> const& cross_library() {
    // A failed load is kept as well, so each later translation returns that error without another
    // attempt.
    static Result<Cross> const loaded = load_cross();
    return loaded;
}

// One SPIRV-Cross translation; its last error's text when it fails.
std::optional<std::string> cross_compile(std::vector<std::uint32_t> const& words, std::string const& entry_point,
                                         wgsl::ShaderStage stage, spvc_backend backend, spvc_compiler_option option,
                                         unsigned version) {
    auto const& loaded = cross_library();
    if (!loaded) return loaded.error();
    auto const& cross = *loaded;
    spvc_context context = nullptr;
    // This return is fine without clean-up because no context exists yet. Past this point the
    // function runs down to context_destroy without leaving early, and new steps should keep to
    // that.
    if (cross.context_create(&context) != SPVC_SUCCESS) return std::string("SPIRV-Cross could not start");
    // Errors are read back from the context, not printed.
    cross.set_error_callback(context, [](void*, char const*) {}, nullptr);
    std::optional<std::string> error;
    spvc_parsed_ir ir = nullptr;
    spvc_compiler compiler = nullptr;
    spvc_compiler_options options = nullptr;
    char const* source = nullptr;
    // Each step needs the result of the one before, and && stops at the first failure.
    // TAKE_OWNERSHIP hands the parsed form over to the compiler, so `ir` must not be used again.
    // The entry point is chosen by name and execution model together, since SPIR-V lets entry
    // points of different models share a name.
    bool ok = cross.parse_spirv(context, words.data(), words.size(), &ir) == SPVC_SUCCESS &&
              cross.create_compiler(context, backend, ir, SPVC_CAPTURE_MODE_TAKE_OWNERSHIP, &compiler) ==
                  SPVC_SUCCESS &&
              cross.set_entry_point(compiler, entry_point.c_str(), execution_model(stage)) == SPVC_SUCCESS;
    // HLSL has no builtin for the number of workgroups: it reads them from a constant
    // buffer of their own, as the engine's HLSL pipelines supply it.
    if (ok && backend == SPVC_BACKEND_HLSL) (void)cross.hlsl_remap_num_workgroups(compiler);
    // The options are created from the compiler, changed, and take effect only once installed, all
    // before compiling. `option` must be the version option that belongs to `backend`, as
    // translate_msl and translate_hlsl pair them.
    ok = ok && cross.create_options(compiler, &options) == SPVC_SUCCESS &&
         cross.options_set_uint(options, option, version) == SPVC_SUCCESS &&
         cross.install_options(compiler, options) == SPVC_SUCCESS && cross.compile(compiler, &source) == SPVC_SUCCESS;
    if (!ok) {
        // The text belongs to the context, so it is copied into `error` before the context is
        // destroyed.
        char const* text = cross.last_error(context);
        error = text && *text ? std::string(text) : std::string("SPIRV-Cross refused it");
    }
    // Frees what was made from the context: the compiler, the options and the translated source.
    // The source is dropped on purpose, as callers only learn whether the translation worked.
    cross.context_destroy(context);
    return error;
}

// The back ends that read the SPIR-V: a refusal the Vulkan back end has reported is
// not reported again; one nobody reported is this back end's failure too.
std::optional<std::string> from_spirv(Translation& translation,
                                      std::function<std::optional<std::string>(Translation::Spirv const&)> const& next) {
    auto& spirv = translation.spirv();
    if (spirv.refusal) {
        // Only the Vulkan back end sets `reported`, so it has to run before the others for this to
        // silence them. In a list without it, each back end that comes through here reports the
        // refusal itself.
        if (spirv.reported) return std::nullopt;
        return fmt::format("its SPIR-V was refused: {}", *spirv.refusal);
    }
    return next(spirv);
}

}  // namespace

std::optional<std::string> translate_msl(std::vector<std::uint32_t> const& words, std::string const& entry_point,
                                         wgsl::ShaderStage stage, int metal_minor) {
    // The macro packs the version as major * 10000 + minor * 100 + patch, so a metal_minor of 3
    // gives 20300. The cast assumes that metal_minor is not negative.
    return cross_compile(words, entry_point, stage, SPVC_BACKEND_MSL, SPVC_COMPILER_OPTION_MSL_VERSION,
                         SPVC_MAKE_MSL_VERSION(2, static_cast<unsigned>(metal_minor), 0));
}

std::optional<std::string> translate_hlsl(std::vector<std::uint32_t> const& words, std::string const& entry_point,
                                          wgsl::ShaderStage stage) {
    // The option takes the shader model as major * 10 + minor, so 65 is 6.5.
    return cross_compile(words, entry_point, stage, SPVC_BACKEND_HLSL, SPVC_COMPILER_OPTION_HLSL_SHADER_MODEL, 65);
}

// Vulkan comes first because it is the one that marks a refusal as reported, which the other two
// then read.
std::vector<BackEnd> graphics_back_ends(int metal_minor) {
    return {
        BackEnd{"Vulkan (SPIR-V)",
                [](Translation& translation) -> std::optional<std::string> {
                    auto& spirv = translation.spirv();
                    spirv.reported = spirv.refusal.has_value();
                    return spirv.refusal;
                }},
        BackEnd{"Metal",
                [metal_minor](Translation& translation) {
                    // The outer lambda copies metal_minor, since the back end outlives this call.
                    // The inner one may capture by reference, because from_spirv runs it before
                    // returning.
                    return from_spirv(translation, [&](Translation::Spirv const& spirv) {
                        return translate_msl(spirv.words, translation.entry_point(), translation.stage(), metal_minor);
                    });
                }},
        BackEnd{"DirectX 12 (HLSL)",
                [](Translation& translation) {
                    return from_spirv(translation, [&](Translation::Spirv const& spirv) {
                        return translate_hlsl(spirv.words, translation.entry_point(), translation.stage());
                    });
                }},
    };
}

}  // namespace varneth::shader_api::trials
