// What every curl handle of the launcher shares: one global initialisation, trust of
// the certificate authorities named by the environment as the curl tool reads them,
// verification always on, and the classification of curl's failures.
// Thread rule: any thread; curl's global state is set up once under a once-flag.
#pragma once

#include <string>

typedef void CURL;

namespace varneth::http {

// How a transport failure arose; callers decide from it whether a retry may help.
enum class FailureKind {
    // Building or starting the request (bad URL, unsupported scheme, bad option).
    Request,
    // Name lookup, connecting, proxy handshake, TLS handshake.
    Connect,
    // No data within the time limit.
    Timeout,
    // Sending the request or receiving or decoding the answer.
    Transfer,
    // Anything else.
    Other,
};

struct TransportFailure {
    // The HTTP client's one-line description, without the request URL.
    std::string message;
    FailureKind kind = FailureKind::Other;
    // The connection closed before the announced length of the body arrived.
    bool partial_body = false;
};

// curl_global_init, once per process.
void ensure_curl_initialised();

// Peer and host verification on; CURL_CA_BUNDLE, else SSL_CERT_FILE, names the trusted
// certificates file and SSL_CERT_DIR a folder, as the curl tool reads them. Only
// http and https, also for redirects curl follows itself.
void apply_common_options(CURL* easy);

// A failure from curl's result code and its error buffer (may be empty).
TransportFailure classify_curl_failure(int code, char const* error_buffer);

}  // namespace varneth::http
