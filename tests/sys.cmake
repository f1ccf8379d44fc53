velmo_add_test(test_sys QUICK
  SOURCES sys_json_test.cpp sys_fun_test.cpp sys_command_test.cpp sys_time_test.cpp
  LIBS velmo_sys)
velmo_add_test(test_sys_ending QUICK SOURCES sys_ending_test.cpp LIBS velmo_sys)
velmo_add_test(test_settings QUICK SOURCES settings_store_test.cpp LIBS velmo_settings)
velmo_add_test(test_platform GUI SOURCES platform_test.cpp LIBS velmo_platform Qt6::Widgets)
# Fixture files are found also when a test runs outside ctest.
target_compile_definitions(test_sys PRIVATE VELMO2_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/data")
target_compile_definitions(test_platform PRIVATE VELMO2_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/data")
