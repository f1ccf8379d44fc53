add_executable(bench_refresh refresh_bench.cpp)
target_link_libraries(bench_refresh PRIVATE velmo_startup benchmark::benchmark CURL::libcurl Qt6::Network ${JEMALLOC_LIBRARY})
add_executable(floor_client floor_client.cpp)
target_link_libraries(floor_client PRIVATE velmo_rpc CURL::libcurl)
