velmo_add_test(test_rpc
  SOURCES rpc_envelope_test.cpp rpc_failure_test.cpp rpc_ddata_test.cpp rpc_engine_test.cpp
  LIBS velmo_engine)
