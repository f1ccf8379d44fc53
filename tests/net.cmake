velmo_add_test(test_net QUICK SOURCES net_table_test.cpp LIBS velmo_net)
velmo_add_test(test_net_tab GUI SOURCES net_process_tab_test.cpp LIBS velmo_ui velmo_net Qt6::Test)
