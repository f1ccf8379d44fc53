# The ways a download comes in: batch links, pasted commands, the options of a
# download and the categories, as pure functions.
velmo_add_test(test_wayin QUICK SOURCES batch_links_test.cpp pasted_command_test.cpp
  download_options_test.cpp categories_test.cpp door_rules_test.cpp LIBS velmo_service_wayin)
# The same with the real engine: options read back, one folder on every way in.
velmo_add_test(test_wayin_engine GUI SOURCES wayin_engine_test.cpp LIBS velmo_startup TIMEOUT 300)
velmo_add_test(test_wayin_dialog GUI SOURCES wayin_dialog_test.cpp LIBS velmo_ui Qt6::Test)
# Pictures on a real X server: its own main picks the platform.
add_executable(test_wayin_screens wayin_screens_test.cpp support/screen_main.cpp)
target_link_libraries(test_wayin_screens PRIVATE velmo_testsupport velmo_startup Qt6::Test GTest::gtest)
add_test(NAME test_wayin_screens COMMAND ${VELMO2_OWN_DISPLAY} $<TARGET_FILE:test_wayin_screens>)
set_tests_properties(test_wayin_screens PROPERTIES TIMEOUT 300
  ENVIRONMENT "VELMO2_SOURCE_DIR=${CMAKE_SOURCE_DIR};VELMO2_BINARY_DIR=${CMAKE_BINARY_DIR}")
# The add dialog on a laptop's screen.
add_test(NAME test_wayin_laptop COMMAND ${VELMO2_OWN_DISPLAY} $<TARGET_FILE:test_wayin_screens>
  --gtest_filter=*LaptopScreen*)
set_tests_properties(test_wayin_laptop PROPERTIES TIMEOUT 300
  ENVIRONMENT "VELMO2_TEST_SCREEN=1366x768x24;VELMO2_SOURCE_DIR=${CMAKE_SOURCE_DIR};VELMO2_BINARY_DIR=${CMAKE_BINARY_DIR}")
# The download list filtered by category, with counts.
velmo_add_test(test_category_list GUI SOURCES category_list_test.cpp LIBS velmo_startup Qt6::Test TIMEOUT 300)
# One hostile input through every way in: the door's rules hold on each.
velmo_add_test(test_door GUI SOURCES door_test.cpp LIBS velmo_startup TIMEOUT 300)
