/*
 * Defines libcurl's functions under their own names and forwards each call to the shared library,
 * which is opened at run time. A call goes through curl(), which has loaded_curl() open the
 * library and fill a table of function pointers on first use, and then calls through the matching
 * slot. load_curl_library() reports a failed load as an error, whereas a forwarded call ends the
 * process, so callers should ask it first. The variadic functions need more care, because the type
 * of their last argument has to be worked out before it can be passed on.
 */
#include "base/curl_library.hpp"

// The definitions below are the functions themselves; curl's type-checking macros of
// the same names would stand in their way.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/system_library.hpp"

// The libcurl functions the launcher calls, each defined below.
#define VARNETH_CURL_FUNCTIONS(X)                                                                         \
    X(curl_global_init) X(curl_global_cleanup) X(curl_easy_init) X(curl_easy_setopt) X(curl_easy_perform) \
    X(curl_easy_cleanup) X(curl_easy_getinfo) X(curl_easy_strerror) X(curl_easy_escape) X(curl_easy_pause) \
    X(curl_free) X(curl_slist_append) X(curl_slist_free_all) X(curl_share_init) X(curl_share_setopt)     \
    X(curl_share_cleanup) X(curl_multi_init) X(curl_multi_add_handle) X(curl_multi_remove_handle)         \
    X(curl_multi_perform) X(curl_multi_poll) X(curl_multi_wakeup) X(curl_multi_info_read)                 \
    X(curl_multi_cleanup) X(curl_multi_timeout) X(curl_multi_setopt) X(curl_multi_strerror) X(curl_url)  \
    X(curl_url_cleanup) X(curl_url_get) X(curl_url_set) X(curl_url_strerror)

namespace varneth::base {

namespace {

// One pointer for each listed function. The list macro expands here and again where the slots are
// bound, so a name added to the list gets both its slot and its lookup, but still needs a
// forwarding definition below.
struct CurlFunctions {
// The slot has the same name as the function, so the leading :: is what makes decltype take the
// type from curl.h's declaration rather than from the member itself.
#define VARNETH_CURL_SLOT(name) decltype(&::name) name = nullptr;
    VARNETH_CURL_FUNCTIONS(VARNETH_CURL_SLOT)
#undef VARNETH_CURL_SLOT
};

struct LoadedCurl {
    CurlFunctions functions;
    std::string failure;  // empty once every function is found
};

// The static is initialized by the first caller while other threads wait, so the library is opened
// at most once. A failure is kept as well: nothing tries again later in the process.
LoadedCurl const& loaded_curl() {
    static LoadedCurl const s_loaded = [] {
        LoadedCurl loaded;
        auto library = SystemLibrary::open("libcurl.so.4", "Network access");
        if (!library) {
            loaded.failure = library.error();
            return loaded;
        }
        bool found = true;
// The && stops looking after the first name that can't be bound, leaving the later slots null.
// That does no harm, since a table with a failure set is never handed out by curl().
#define VARNETH_CURL_BIND(name) found = found && library->bind(#name, loaded.functions.name);
        VARNETH_CURL_FUNCTIONS(VARNETH_CURL_BIND)
#undef VARNETH_CURL_BIND
        if (!found) {
            loaded.failure = library->failure().value();
        }
        return loaded;
    }();
    return s_loaded;
}

}  // namespace

Result<void> load_curl_library() {
    auto const& loaded = loaded_curl();
    if (!loaded.failure.empty()) {
        return fail(loaded.failure);
    }
    return {};
}

namespace {

// Gives the filled table or does not return, so the forwarding functions can call through a slot
// without checking it for null.
CurlFunctions const& curl() {
    auto const& loaded = loaded_curl();
    if (!loaded.failure.empty()) {
        // A transfer's first call has no way to fail that its caller would word.
        std::fprintf(stderr, "%s\n", loaded.failure.c_str());
        std::abort();
    }
    return loaded.functions;
}

using AnyFunction = void (*)();

// The one value after an option, read as libcurl reads it: the option's number tells
// its type (curl.h's CURLOPTTYPE_ ranges, which the multi options share).
template <class Call>
auto pass_option_value(int option, va_list& values, Call const& call) {
    // The ranges are tested in rising order, each bound being the start of the next type.
    // CURLOPT_URL is 10002: not below 10000, but below 20000, so it is read as an object pointer.
    // CURLOPT_WRITEFUNCTION, 20011, falls through to the function pointers. Reading the wrong type
    // from a va_list is undefined behaviour, so this order matters.
    if (option < CURLOPTTYPE_OBJECTPOINT) {
        return call(va_arg(values, long));
    }
    if (option < CURLOPTTYPE_FUNCTIONPOINT) {
        return call(va_arg(values, void*));
    }
    if (option < CURLOPTTYPE_OFF_T) {
        return call(va_arg(values, AnyFunction));
    }
    if (option < CURLOPTTYPE_BLOB) {
        // curl_off_t is 64 bits wide even where long is 32, so these options can't share the long
        // branch.
        return call(va_arg(values, curl_off_t));
    }
    // A blob option takes a pointer to a curl_blob, so it is read as a plain pointer too.
    return call(va_arg(values, void*));
}

}  // namespace

}  // namespace varneth::base

using varneth::base::curl;

extern "C" {

// Inside these bodies the member access picks the table's pointer, not the global function of the
// same name, so the call reaches the library instead of recursing.
CURLcode curl_global_init(long flags) { return curl().curl_global_init(flags); }
void curl_global_cleanup(void) { curl().curl_global_cleanup(); }
CURL* curl_easy_init(void) { return curl().curl_easy_init(); }

CURLcode curl_easy_setopt(CURL* handle, CURLoption option, ...) {
    va_list values;
    va_start(values, option);
    // The generic lambda is instantiated once for each type the helper reads, so the value goes
    // into the library's own variadic call with the type libcurl expects there.
    auto result = varneth::base::pass_option_value(
        option, values, [&](auto value) { return curl().curl_easy_setopt(handle, option, value); });
    va_end(values);
    return result;
}

CURLcode curl_easy_perform(CURL* handle) { return curl().curl_easy_perform(handle); }
void curl_easy_cleanup(CURL* handle) { curl().curl_easy_cleanup(handle); }

CURLcode curl_easy_getinfo(CURL* handle, CURLINFO info, ...) {
    // Every piece of information is written through a pointer.
    va_list values;
    va_start(values, info);
    // One void* therefore serves for long, double, string and list results alike; the library
    // writes through it according to the info number.
    void* out = va_arg(values, void*);
    va_end(values);
    return curl().curl_easy_getinfo(handle, info, out);
}

char const* curl_easy_strerror(CURLcode code) { return curl().curl_easy_strerror(code); }
char* curl_easy_escape(CURL* handle, char const* text, int length) {
    return curl().curl_easy_escape(handle, text, length);
}
CURLcode curl_easy_pause(CURL* handle, int bitmask) { return curl().curl_easy_pause(handle, bitmask); }
void curl_free(void* pointer) { curl().curl_free(pointer); }
curl_slist* curl_slist_append(curl_slist* list, char const* text) { return curl().curl_slist_append(list, text); }
void curl_slist_free_all(curl_slist* list) { curl().curl_slist_free_all(list); }
CURLSH* curl_share_init(void) { return curl().curl_share_init(); }

CURLSHcode curl_share_setopt(CURLSH* share, CURLSHoption option, ...) {
    va_list values;
    va_start(values, option);
    CURLSHcode result;
    // Share options are numbered from 1 without type ranges, so pass_option_value would read all
    // of them as long. The type is chosen by name instead: an int for the kind of data, a function
    // pointer for the two callbacks, and an object pointer for the rest, such as
    // CURLSHOPT_USERDATA.
    switch (option) {
        case CURLSHOPT_SHARE:
        case CURLSHOPT_UNSHARE:
            result = curl().curl_share_setopt(share, option, va_arg(values, int));
            break;
        case CURLSHOPT_LOCKFUNC:
        case CURLSHOPT_UNLOCKFUNC:
            result = curl().curl_share_setopt(share, option, va_arg(values, varneth::base::AnyFunction));
            break;
        default:
            result = curl().curl_share_setopt(share, option, va_arg(values, void*));
            break;
    }
    va_end(values);
    return result;
}

CURLSHcode curl_share_cleanup(CURLSH* share) { return curl().curl_share_cleanup(share); }
CURLM* curl_multi_init(void) { return curl().curl_multi_init(); }
CURLMcode curl_multi_add_handle(CURLM* multi, CURL* handle) { return curl().curl_multi_add_handle(multi, handle); }
CURLMcode curl_multi_remove_handle(CURLM* multi, CURL* handle) {
    return curl().curl_multi_remove_handle(multi, handle);
}
CURLMcode curl_multi_perform(CURLM* multi, int* running) { return curl().curl_multi_perform(multi, running); }
CURLMcode curl_multi_poll(CURLM* multi, curl_waitfd extra[], unsigned int extra_count, int timeout_ms, int* ready) {
    return curl().curl_multi_poll(multi, extra, extra_count, timeout_ms, ready);
}
CURLMcode curl_multi_wakeup(CURLM* multi) { return curl().curl_multi_wakeup(multi); }
CURLMsg* curl_multi_info_read(CURLM* multi, int* left) { return curl().curl_multi_info_read(multi, left); }
CURLMcode curl_multi_cleanup(CURLM* multi) { return curl().curl_multi_cleanup(multi); }
CURLMcode curl_multi_timeout(CURLM* multi, long* milliseconds) {
    return curl().curl_multi_timeout(multi, milliseconds);
}

CURLMcode curl_multi_setopt(CURLM* multi, CURLMoption option, ...) {
    va_list values;
    va_start(values, option);
    // The multi options follow the same number ranges as the easy ones: CURLMOPT_SOCKETFUNCTION is
    // 20001 and is read as a function pointer.
    auto result = varneth::base::pass_option_value(
        option, values, [&](auto value) { return curl().curl_multi_setopt(multi, option, value); });
    va_end(values);
    return result;
}

char const* curl_multi_strerror(CURLMcode code) { return curl().curl_multi_strerror(code); }
CURLU* curl_url(void) { return curl().curl_url(); }
void curl_url_cleanup(CURLU* url) { curl().curl_url_cleanup(url); }
CURLUcode curl_url_get(CURLU* url, CURLUPart part, char** out, unsigned int flags) {
    return curl().curl_url_get(url, part, out, flags);
}
CURLUcode curl_url_set(CURLU* url, CURLUPart part, char const* text, unsigned int flags) {
    return curl().curl_url_set(url, part, text, flags);
}
char const* curl_url_strerror(CURLUcode code) { return curl().curl_url_strerror(code); }

}  // extern "C"
