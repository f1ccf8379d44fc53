#include "rpc/CurlSetup.h"

#include "sys/AppState.h"

#include <mutex>

void InitCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Called by libcurl during a transfer (at least once a second); a non-zero
// answer aborts it.
int AbortCurlWhenClosing(void *, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return g_closing ? 1 : 0;
}
