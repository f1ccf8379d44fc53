# Video and audio of a web page: the resolver's answer read into formats and
# names (rules only), and the resolver itself, real and hostile stand-ins.
velmo_add_test(test_media_rules QUICK SOURCES media_rules_test.cpp LIBS velmo_service_media)
velmo_add_test(test_media_resolver SOURCES media_resolver_test.cpp LIBS velmo_service_media TIMEOUT 300)
# The media dialog on the window with the real engine: a page's video chosen
# with Return lands byte-exact under the program's own name; --media forwarded.
velmo_add_test(test_media_window GUI SOURCES media_window_test.cpp LIBS velmo_startup Qt6::Test TIMEOUT 300)
