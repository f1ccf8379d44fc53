add_executable(bench_rpc rpc_bench.cpp)
target_link_libraries(bench_rpc PRIVATE velmo_engine benchmark::benchmark CURL::libcurl Qt6::Network)
