add_executable(bench_tree tree_bench.cpp)
target_link_libraries(bench_tree PRIVATE velmo_ui benchmark::benchmark)
