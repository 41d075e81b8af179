/*
 * Sets up libcurl once, gives a handle its shared options and sorts result codes into a few kinds.
 * ensure_curl_initialised() belongs before the first handle is made, apply_common_options() before
 * the transfer starts, and classify_curl_failure() after one has failed.
 */
#include "services/http/curl_common.hpp"

#include <curl/curl.h>

#include <cstring>
#include <mutex>

#include "base/env.hpp"

namespace varneth::http {

void ensure_curl_initialised() {
    static std::once_flag s_once;
    std::call_once(s_once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

void apply_common_options(CURL* easy) {
    // Keeps libcurl from using signals for its timeouts, which would be a hazard in a process with
    // several threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    // 2 demands that the certificate names the host asked for; peer verification alone checks only
    // the chain of trust.
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_TCP_KEEPALIVE, 1L);
    // The curl tool's reading of the trust variables, so tests and company set-ups
    // that name their own authority work the same for the launcher.
    if (auto bundle = base::env_value("CURL_CA_BUNDLE")) {
        // libcurl copies string options, so the text may go away at the end of this branch.
        curl_easy_setopt(easy, CURLOPT_CAINFO, bundle->c_str());
    } else if (auto file = base::env_value("SSL_CERT_FILE")) {
        curl_easy_setopt(easy, CURLOPT_CAINFO, file->c_str());
    }
    if (auto folder = base::env_value("SSL_CERT_DIR")) {
        curl_easy_setopt(easy, CURLOPT_CAPATH, folder->c_str());
    }
}

TransportFailure classify_curl_failure(int code_value, char const* error_buffer) {
    auto code = static_cast<CURLcode>(code_value);
    TransportFailure failure;
    // Curl's own text for this transfer is preferred; a null or empty buffer falls back to the
    // general wording for the code.
    failure.message = error_buffer && *error_buffer ? std::string(error_buffer) : curl_easy_strerror(code);
    switch (code) {
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_URL_MALFORMAT:
        case CURLE_BAD_FUNCTION_ARGUMENT:
        case CURLE_NOT_BUILT_IN:
        case CURLE_UNKNOWN_OPTION:
        case CURLE_OUT_OF_MEMORY:
            failure.kind = FailureKind::Request;
            break;
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_CONNECT:
        case CURLE_SSL_CONNECT_ERROR:
        // A certificate that fails verification counts as Connect, since it is found during the
        // TLS handshake, before the request is sent.
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_PROXY:
            failure.kind = FailureKind::Connect;
            break;
        case CURLE_OPERATION_TIMEDOUT:
            failure.kind = FailureKind::Timeout;
            break;
        case CURLE_PARTIAL_FILE:
            failure.kind = FailureKind::Transfer;
            failure.partial_body = true;
            break;
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM:
        case CURLE_BAD_CONTENT_ENCODING:
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_READ_ERROR:
            failure.kind = FailureKind::Transfer;
            break;
        // Codes not listed land here, for example a failed write callback or too many redirects.
        default:
            failure.kind = FailureKind::Other;
            break;
    }
    return failure;
}

}  // namespace varneth::http
