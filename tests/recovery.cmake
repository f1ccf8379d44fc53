# Downloads that go on by themselves after passing errors.
velmo_add_test(test_recovery_rules QUICK SOURCES recovery_rules_test.cpp LIBS velmo_service_recovery)
velmo_add_test(test_recovery GUI SOURCES recovery_test.cpp LIBS velmo_startup TIMEOUT 600
  APART outage RecoveryTest.TheServerGoesAwayAndEveryDownloadGoesOnWithinSecondsOfItsReturn)
# Its own process: the system bus address is set before anything connects.
velmo_add_test(test_recovery_bus GUI SOURCES recovery_bus_test.cpp LIBS velmo_startup TIMEOUT 300)
# A full disk: what a download needs, and a small filesystem that fills up.
velmo_add_test(test_disk_space QUICK SOURCES disk_space_test.cpp LIBS velmo_service_recovery)
velmo_add_test(test_disk_full GUI SOURCES disk_full_test.cpp LIBS velmo_startup TIMEOUT 300)
# Seeding toward a goal, across a restart, and its end.
velmo_add_test(test_seeding GUI SOURCES seeding_test.cpp LIBS velmo_startup TIMEOUT 300)
# The tracker-list subscription: its rules, its fetch and the engine's bt-tracker.
velmo_add_test(test_trackers GUI SOURCES trackers_test.cpp LIBS velmo_startup TIMEOUT 300)
# The picture of downloads waiting for space needs a real X server: the suite runs under Xvfb.
add_executable(test_disk_screens disk_screens_test.cpp support/screen_main.cpp)
target_link_libraries(test_disk_screens PRIVATE velmo_testsupport velmo_startup Qt6::Test GTest::gtest)
add_test(NAME test_disk_screens COMMAND ${VELMO2_OWN_DISPLAY} $<TARGET_FILE:test_disk_screens>)
set_tests_properties(test_disk_screens PROPERTIES TIMEOUT 300
  ENVIRONMENT "VELMO2_SOURCE_DIR=${CMAKE_SOURCE_DIR};VELMO2_BINARY_DIR=${CMAKE_BINARY_DIR}")
# A full pass reads the engine's lists as they stood at one moment.
velmo_add_test(test_refresh_lists QUICK SOURCES refresh_lists_test.cpp LIBS velmo_service)
