velmo_add_test(test_ui_rows GUI SOURCES ui_rows_test.cpp LIBS velmo_ui)
velmo_add_test(test_startup SOURCES startup_test.cpp LIBS velmo_startup)
