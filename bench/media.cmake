# A video with separate audio from a local server that limits each connection:
# the program's media download (resolver, engine, join) beside yt-dlp alone.
# Prints figures; it is no test and asserts nothing. It runs the window with
# the tests' live engine and file server, so it needs the tests built.
if(VELMO2_TESTS)
  find_package(GTest REQUIRED)
  add_executable(bench_media media_bench.cpp ${PROJECT_SOURCE_DIR}/tests/support/gui_main.cpp)
  target_include_directories(bench_media PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(bench_media PRIVATE velmo_testsupport velmo_startup Qt6::Test GTest::gtest)
endif()
