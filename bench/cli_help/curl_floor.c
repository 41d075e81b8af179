/* The floor of a terminal command's start: a C program that only starts and ends
 * libcurl, as the launcher's commands need it, and prints a line. */
#include <curl/curl.h>
#include <stdio.h>

int main(void) {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return 1;
    puts("usage: curl-floor");
    curl_global_cleanup();
    return 0;
}
