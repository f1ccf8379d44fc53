add_executable(bench_json json_bench.cpp)
target_link_libraries(bench_json PRIVATE velmo_sys benchmark::benchmark)
