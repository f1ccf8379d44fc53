add_executable(bench_store store_bench.cpp)
target_link_libraries(bench_store PRIVATE velmo_store benchmark::benchmark)

add_executable(make_records make_records.cpp)
target_link_libraries(make_records PRIVATE velmo_store)

add_executable(floor_window floor_window.cpp)
target_link_libraries(floor_window PRIVATE Qt6::Widgets)
