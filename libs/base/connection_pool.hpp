// What HTTP requests of one client share: a libcurl share handle, whose open
// connections, TLS sessions and name lookups each request handed it reuses and leaves
// for the next. Each kind of shared data has a lock of its own, so requests on any
// number of threads may use one pool at once.
// Thread rule: any thread; the pool lives as long as its last holder.
#pragma once

#include <memory>

namespace varneth::base {

// A new pool: the share handle (a CURLSH*) behind a shared pointer, to set as a request's
// CURLOPT_SHARE; the caller has run curl_global_init. Nothing when libcurl can't be
// loaded; the request then fails with that sentence of its own.
std::shared_ptr<void> make_connection_pool();

}  // namespace varneth::base
