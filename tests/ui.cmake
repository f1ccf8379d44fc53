velmo_add_test(test_ui_rows GUI QUICK SOURCES ui_rows_test.cpp LIBS velmo_ui Qt6::Test)
velmo_add_test(test_startup SOURCES startup_test.cpp LIBS velmo_startup)
velmo_add_test(test_window GUI SOURCES window_test.cpp LIBS velmo_startup)
velmo_add_test(test_downloads GUI SOURCES downloads_test.cpp LIBS velmo_startup TIMEOUT 900
  APART closing DownloadsTest.ClosingDuringARefreshNeverCrashes)
velmo_add_test(test_program DISPLAY SOURCES program_test.cpp LIBS velmo_startup TIMEOUT 600)
add_dependencies(test_program velmo2)
# The screenshot needs a real X server: the suite runs under Xvfb.
set_tests_properties(test_program PROPERTIES ENVIRONMENT
  "VELMO2_SOURCE_DIR=${CMAKE_SOURCE_DIR};VELMO2_BINARY_DIR=${CMAKE_BINARY_DIR}")
velmo_add_test(test_reliability GUI SOURCES reliability_test.cpp LIBS velmo_startup TIMEOUT 900)
add_dependencies(test_reliability velmo2)
# Its own process: the session bus address is set before anything connects.
velmo_add_test(test_notifications GUI SOURCES notifications_test.cpp LIBS velmo_startup)
velmo_add_test(test_capture SOURCES capture_test.cpp LIBS velmo_capture)
add_dependencies(test_capture velmo2-capture-host)
velmo_add_test(test_capture_window GUI SOURCES capture_window_test.cpp LIBS velmo_capture velmo_startup TIMEOUT 600)
add_dependencies(test_capture_window velmo2-capture-host velmo2)
velmo_add_test(test_speed GUI SOURCES speed_test.cpp LIBS velmo_startup)
# Its own process: the system bus address is set before anything connects.
velmo_add_test(test_power GUI SOURCES power_test.cpp LIBS velmo_startup)
# Pictures on a real X server: its own main picks the platform.
add_executable(test_speed_screens speed_screens_test.cpp support/screen_main.cpp)
target_link_libraries(test_speed_screens PRIVATE velmo_testsupport velmo_startup Qt6::Test GTest::gtest)
add_test(NAME test_speed_screens COMMAND ${VELMO2_OWN_DISPLAY} $<TARGET_FILE:test_speed_screens>)
set_tests_properties(test_speed_screens PROPERTIES TIMEOUT 300
  ENVIRONMENT "VELMO2_SOURCE_DIR=${CMAKE_SOURCE_DIR};VELMO2_BINARY_DIR=${CMAKE_BINARY_DIR}")
add_executable(test_files_screens files_screens_test.cpp support/screen_main.cpp)
target_link_libraries(test_files_screens PRIVATE velmo_testsupport velmo_startup Qt6::Test GTest::gtest)
add_test(NAME test_files_screens COMMAND ${VELMO2_OWN_DISPLAY} $<TARGET_FILE:test_files_screens>)
set_tests_properties(test_files_screens PROPERTIES TIMEOUT 300
  ENVIRONMENT "VELMO2_SOURCE_DIR=${CMAKE_SOURCE_DIR};VELMO2_BINARY_DIR=${CMAKE_BINARY_DIR}")
velmo_add_test(test_list GUI SOURCES list_test.cpp LIBS velmo_startup Qt6::Test TIMEOUT 300)
velmo_add_test(test_files GUI SOURCES files_test.cpp LIBS velmo_startup Qt6::Test TIMEOUT 300)
# The English catalogue against the sources, and the window in English.
velmo_add_test(test_translations GUI SOURCES translations_test.cpp LIBS velmo_startup)
target_compile_definitions(test_translations PRIVATE
  VELMO2_LUPDATE="$<TARGET_FILE:Qt6::lupdate>")
# Its own process: the session bus address is set before anything connects.
velmo_add_test(test_theme GUI SOURCES theme_test.cpp LIBS velmo_startup Qt6::Test Qt6::DBus)
# The program itself on the test's bus.
add_dependencies(test_theme velmo2)
target_compile_definitions(test_theme PRIVATE VELMO2_PROGRAM="$<TARGET_FILE:velmo2>")
velmo_add_test(test_accessible GUI SOURCES accessible_test.cpp LIBS velmo_startup Qt6::Test)
# Its own main: the private session bus is up before the application starts.
add_executable(test_tray tray_test.cpp)
target_link_libraries(test_tray PRIVATE velmo_testsupport velmo_startup Qt6::DBus GTest::gtest)
add_test(NAME test_tray COMMAND ${VELMO2_OWN_DISPLAY} $<TARGET_FILE:test_tray>)
set_tests_properties(test_tray PROPERTIES TIMEOUT 120)
add_executable(test_desktop_screens desktop_screens_test.cpp support/screen_main.cpp)
target_link_libraries(test_desktop_screens PRIVATE velmo_testsupport velmo_startup Qt6::Test GTest::gtest)
add_test(NAME test_desktop_screens COMMAND ${VELMO2_OWN_DISPLAY} $<TARGET_FILE:test_desktop_screens>)
set_tests_properties(test_desktop_screens PROPERTIES TIMEOUT 300
  ENVIRONMENT "VELMO2_SOURCE_DIR=${CMAKE_SOURCE_DIR};VELMO2_BINARY_DIR=${CMAKE_BINARY_DIR}")
# The extension in firefox-esr (skipped where it is not installed).
velmo_add_test(test_firefox_capture GUI SOURCES firefox_capture_test.cpp LIBS velmo_startup TIMEOUT 300)
add_dependencies(test_firefox_capture velmo2-capture-host)
add_executable(test_window_screens window_screens_test.cpp support/screen_main.cpp)
target_link_libraries(test_window_screens PRIVATE velmo_testsupport velmo_startup Qt6::Test GTest::gtest)
add_test(NAME test_window_screens COMMAND ${VELMO2_OWN_DISPLAY} $<TARGET_FILE:test_window_screens>)
set_tests_properties(test_window_screens PROPERTIES TIMEOUT 300
  ENVIRONMENT "VELMO2_SOURCE_DIR=${CMAKE_SOURCE_DIR};VELMO2_BINARY_DIR=${CMAKE_BINARY_DIR}")
