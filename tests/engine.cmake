velmo_add_test(test_engine
  SOURCES engine_identity_test.cpp engine_files_test.cpp engine_start_test.cpp
  LIBS velmo_engine)
