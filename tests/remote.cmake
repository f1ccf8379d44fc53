velmo_add_test(test_remote GUI DISPLAY SOURCES remote_test.cpp remote_tls_test.cpp e2e/X11Driver.cpp LIBS velmo_startup Qt6::Test TIMEOUT 900)
add_dependencies(test_remote velmo2)
# The screenshot needs a real X server: the suite runs under Xvfb.
set_tests_properties(test_remote PROPERTIES ENVIRONMENT
  "VELMO2_SOURCE_DIR=${CMAKE_SOURCE_DIR};VELMO2_BINARY_DIR=${CMAKE_BINARY_DIR}")
