velmo_add_test(test_ui_rows GUI SOURCES ui_rows_test.cpp LIBS velmo_ui)
velmo_add_test(test_startup SOURCES startup_test.cpp LIBS velmo_startup)
velmo_add_test(test_window GUI SOURCES window_test.cpp LIBS velmo_startup)
velmo_add_test(test_downloads GUI SOURCES downloads_test.cpp LIBS velmo_startup TIMEOUT 900)
velmo_add_test(test_program SOURCES program_test.cpp LIBS velmo_startup TIMEOUT 600)
add_dependencies(test_program velmo2)
# The screenshot needs a real X server: the suite runs under Xvfb.
set_tests_properties(test_program PROPERTIES ENVIRONMENT
  "VELMO2_SOURCE_DIR=${CMAKE_SOURCE_DIR};VELMO2_BINARY_DIR=${CMAKE_BINARY_DIR}")
velmo_add_test(test_reliability GUI SOURCES reliability_test.cpp LIBS velmo_startup TIMEOUT 900)
add_dependencies(test_reliability velmo2)
# Its own process: the session bus address is set before anything connects.
velmo_add_test(test_notifications GUI SOURCES notifications_test.cpp LIBS velmo_startup)
velmo_add_test(test_list GUI SOURCES list_test.cpp LIBS velmo_startup Qt6::Test TIMEOUT 300)
