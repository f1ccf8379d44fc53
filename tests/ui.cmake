velmo_add_test(test_ui_rows GUI SOURCES ui_rows_test.cpp LIBS velmo_ui)
velmo_add_test(test_startup SOURCES startup_test.cpp LIBS velmo_startup)
velmo_add_test(test_window GUI SOURCES window_test.cpp LIBS velmo_startup)
velmo_add_test(test_downloads GUI SOURCES downloads_test.cpp LIBS velmo_startup TIMEOUT 900)
