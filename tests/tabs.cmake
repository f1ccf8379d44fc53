velmo_add_test(test_tabs GUI SOURCES tabs_support.h tabs_options_test.cpp tabs_favourites_test.cpp tabs_icons_test.cpp LIBS velmo_ui Qt6::Test TIMEOUT 300)
