add_executable(bench_list list_bench.cpp)
target_link_libraries(bench_list PRIVATE velmo_startup benchmark::benchmark)
