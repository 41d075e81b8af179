// libcurl, loaded on first need rather than linked: a linked libcurl brings some thirty
// libraries (TLS, Kerberos, LDAP, SSH, IDN) that the loader mapped, relocated and
// started before every command, a `--version` or an `instance list` as much as a
// download. curl_library.cpp defines each libcurl function the launcher calls, passing
// the call on to the library's own; the first call loads it.
// Thread rule: any thread. The library stays loaded for the life of the process.
#pragma once

#include "base/result.hpp"

namespace varneth::base {

// Loads libcurl once; later calls give the first call's answer. Fails with "Network
// access needs {library}: {reason}". A libcurl function called when this fails says
// that sentence and ends the process, having no way to fail of its own.
Result<void> load_curl_library();

}  // namespace varneth::base
