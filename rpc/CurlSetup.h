#pragma once

#include <curl/curl.h>

// What every libcurl user of the program shares.

// libcurl's global setup, done once, before the first handle is made.
void InitCurlOnce();
// A transfer's progress callback (CURLOPT_XFERINFOFUNCTION, with
// CURLOPT_NOPROGRESS off): ends the transfer once the program is closing.
int AbortCurlWhenClosing(void *, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
