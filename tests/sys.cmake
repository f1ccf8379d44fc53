velmo_add_test(test_sys SOURCES sys_json_test.cpp LIBS velmo_sys velmo_settings)
