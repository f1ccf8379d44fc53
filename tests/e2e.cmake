velmo_add_test(test_e2e DISPLAY SOURCES e2e_test.cpp e2e/X11Driver.cpp LIBS velmo_startup TIMEOUT 600)
add_dependencies(test_e2e velmo2)
# The program gets a real X display (the suite runs under Xvfb), not the
# offscreen platform the other tests use.
set_tests_properties(test_e2e PROPERTIES ENVIRONMENT
  "VELMO2_SOURCE_DIR=${CMAKE_SOURCE_DIR};VELMO2_BINARY_DIR=${CMAKE_BINARY_DIR}")
add_test(NAME test_package COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/package_test.sh ${CMAKE_BINARY_DIR})
set_tests_properties(test_package PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 600)
