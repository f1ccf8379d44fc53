// The floor of idle cost: a bare client that sends the refresh batch (the
// very request the window sends) to the engine once a second over one kept
// connection and throws the reply away. scripts/perf.sh measures it and the
// engine the same way it measures the window.
//   floor_client SECONDS
// Finds the engine, its port and secret as the program does (same HOME).

#include "rpc/ZirorA.h"

#include <QCoreApplication>
#include <chrono>
#include <cstdio>
#include <curl/curl.h>
#include <thread>

namespace {

size_t discard(char *, size_t size, size_t count, void *)
{
    return size * count;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
    TVelmo2 client;
    client.Ac_tellAll();
    const QByteArray body = client.RequestBody(client.QSett.Rpc_Secret);
    const QByteArray url = "http://127.0.0.1:" + QByteArray::number(client.QSett.Rpc_Port()) + "/jsonrpc";
    curl_global_init(CURL_GLOBAL_DEFAULT);
    CURL *curl = curl_easy_init();
    curl_slist *headers = curl_slist_append(nullptr, "Content-Type: application/json-rpc");
    headers = curl_slist_append(headers, "Expect:");
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.constData());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discard);
    const auto start = std::chrono::steady_clock::now();
    int failures = 0;
    for (int i = 0; i < seconds; ++i) {
        if (curl_easy_perform(curl) != CURLE_OK)
            ++failures;
        std::this_thread::sleep_until(start + std::chrono::seconds(i + 1));
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    if (failures)
        std::fprintf(stderr, "floor_client: %d of %d requests failed\n", failures, seconds);
    return failures ? 1 : 0;
}
