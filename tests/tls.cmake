# Debian builds libcurl with OpenSSL and with GnuTLS, and either may be the
# one a user's system links: the transport is built once more against the
# GnuTLS flavour, so its pinning is seen to hold there too.
find_library(CURL_GNUTLS_LIBRARY NAMES libcurl-gnutls.so.4)
if(CURL_GNUTLS_LIBRARY)
  velmo_add_test(test_tls_gnutls SOURCES tls_backend_test.cpp ${CMAKE_SOURCE_DIR}/rpc/HttpTransport.cpp
    LIBS velmo_platform velmo_sys)
  target_link_libraries(test_tls_gnutls PRIVATE ${CURL_GNUTLS_LIBRARY})
else()
  message(STATUS "libcurl-gnutls not found: the pinning is tested with the OpenSSL libcurl only")
endif()
