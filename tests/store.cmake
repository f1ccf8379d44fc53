velmo_add_test(test_store QUICK SOURCES store_test.cpp LIBS velmo_service_records velmo_store TIMEOUT 600)
add_executable(store_writer store_writer.cpp)
target_link_libraries(store_writer PRIVATE velmo_store)
add_dependencies(test_store store_writer)
velmo_add_test(test_records_window GUI SOURCES records_window_test.cpp LIBS velmo_startup Qt6::Test TIMEOUT 600)
# Pictures on a real X server: its own main picks the platform.
add_executable(test_records_screens records_screens_test.cpp support/screen_main.cpp)
target_link_libraries(test_records_screens PRIVATE velmo_testsupport velmo_startup Qt6::Test GTest::gtest)
add_test(NAME test_records_screens COMMAND ${VELMO2_OWN_DISPLAY} $<TARGET_FILE:test_records_screens>)
set_tests_properties(test_records_screens PROPERTIES TIMEOUT 300
  ENVIRONMENT "VELMO2_SOURCE_DIR=${CMAKE_SOURCE_DIR};VELMO2_BINARY_DIR=${CMAKE_BINARY_DIR}")
