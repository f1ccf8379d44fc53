# Downloads that go on by themselves after passing errors.
velmo_add_test(test_recovery_rules SOURCES recovery_rules_test.cpp LIBS velmo_service)
velmo_add_test(test_recovery GUI SOURCES recovery_test.cpp LIBS velmo_startup TIMEOUT 600)
# Its own process: the system bus address is set before anything connects.
velmo_add_test(test_recovery_bus GUI SOURCES recovery_bus_test.cpp LIBS velmo_startup TIMEOUT 300)
