# Input from outside the program (the engine's answers, torrents, browsers'
# names) that must not be turned against the user.
velmo_add_test(test_untrusted GUI SOURCES again_test.cpp torrent_bounds_test.cpp plain_text_test.cpp LIBS velmo_startup)
