velmo_add_test(test_faults GUI SOURCES faults_test.cpp LIBS velmo_startup TIMEOUT 900)
add_dependencies(test_faults velmo2)

# libFuzzer targets for what is read from outside (JSON, engine statuses,
# torrents, browser messages, forwarded records), built with clang into a
# folder of their own and run for a bounded time each.
add_test(NAME fuzz COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/run.sh ${CMAKE_BINARY_DIR}/fuzz 5)
set_tests_properties(fuzz PROPERTIES TIMEOUT 1800)
