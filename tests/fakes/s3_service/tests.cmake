# The fake S3-compatible service: a library for the tests of S3 uploads.
pkg_check_modules(KOVA_FAKE_S3_OPENSSL REQUIRED IMPORTED_TARGET openssl)
pkg_check_modules(KOVA_FAKE_S3_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
add_library(kova_fake_s3_service STATIC ${CMAKE_CURRENT_LIST_DIR}/fake_s3_service.cpp)
target_include_directories(kova_fake_s3_service PUBLIC ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(kova_fake_s3_service PUBLIC PkgConfig::KOVA_FAKE_S3_HTTPLIB PkgConfig::KOVA_FAKE_S3_OPENSSL
  Threads::Threads)
