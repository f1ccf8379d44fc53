# Video and audio of a web page: the resolver's answer read into formats and
# names (rules only), and the resolver itself, real and hostile stand-ins.
velmo_add_test(test_media_rules QUICK SOURCES media_rules_test.cpp LIBS velmo_service_media)
velmo_add_test(test_media_resolver SOURCES media_resolver_test.cpp LIBS velmo_service_media TIMEOUT 300)
# The media dialog on the window with the real engine: a page's video chosen
# with Return lands byte-exact under the program's own name; --media forwarded.
velmo_add_test(test_media_window GUI SOURCES media_window_test.cpp LIBS velmo_startup Qt6::Test TIMEOUT 300)
# Pictures of the media dialog and of a media download in the list, on a real X server.
add_executable(test_media_screens media_screens_test.cpp support/screen_main.cpp)
target_link_libraries(test_media_screens PRIVATE velmo_testsupport velmo_startup Qt6::Test GTest::gtest)
add_test(NAME test_media_screens COMMAND ${VELMO2_OWN_DISPLAY} $<TARGET_FILE:test_media_screens>)
set_tests_properties(test_media_screens PROPERTIES TIMEOUT 300
  ENVIRONMENT "VELMO2_SOURCE_DIR=${CMAKE_SOURCE_DIR};VELMO2_BINARY_DIR=${CMAKE_BINARY_DIR}")
