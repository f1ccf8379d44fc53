add_executable(bench_net net_bench.cpp)
target_link_libraries(bench_net PRIVATE velmo_ui velmo_net benchmark::benchmark Qt6::Widgets)
