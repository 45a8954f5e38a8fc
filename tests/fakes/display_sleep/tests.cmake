# The desktop's screen-saver service for tests: a program that owns
# org.freedesktop.ScreenSaver on a test session bus, and the tests' client
# that asks it what it holds. GLib stays inside these two targets.
pkg_check_modules(KOVA_FAKE_SCREEN_SAVER_GIO REQUIRED IMPORTED_TARGET gio-2.0)
add_executable(kova-fake-screen-saver ${CMAKE_CURRENT_LIST_DIR}/fake_screen_saver.cpp)
target_link_libraries(kova-fake-screen-saver PRIVATE PkgConfig::KOVA_FAKE_SCREEN_SAVER_GIO)
target_include_directories(kova-fake-screen-saver PRIVATE ${CMAKE_SOURCE_DIR}/tests)
add_library(kova_fake_screen_saver_client STATIC ${CMAKE_CURRENT_LIST_DIR}/fake_screen_saver_client.cpp)
target_include_directories(kova_fake_screen_saver_client PUBLIC ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(kova_fake_screen_saver_client PRIVATE PkgConfig::KOVA_FAKE_SCREEN_SAVER_GIO)
# The login manager for tests: a program that owns org.freedesktop.login1 on
# a private "system" bus, and the client that starts both and lists the
# inhibitors it holds.
add_executable(kova-fake-logind ${CMAKE_CURRENT_LIST_DIR}/fake_logind.cpp)
target_link_libraries(kova-fake-logind PRIVATE PkgConfig::KOVA_FAKE_SCREEN_SAVER_GIO)
target_include_directories(kova-fake-logind PRIVATE ${CMAKE_SOURCE_DIR}/tests)
add_library(kova_fake_logind_client STATIC ${CMAKE_CURRENT_LIST_DIR}/fake_logind_client.cpp)
target_include_directories(kova_fake_logind_client PUBLIC ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(kova_fake_logind_client PRIVATE PkgConfig::KOVA_FAKE_SCREEN_SAVER_GIO)
