# The desktop's notification service for tests: a program that owns
# org.freedesktop.Notifications on a test session bus and prints what it is
# shown, together with the launcher-entry badge signals it hears.
pkg_check_modules(KOVA_FAKE_NOTIFICATIONS_GIO REQUIRED IMPORTED_TARGET gio-2.0 gio-unix-2.0)
add_executable(kova-fake-notification-daemon ${CMAKE_CURRENT_LIST_DIR}/fake_notification_daemon.cpp)
target_link_libraries(kova-fake-notification-daemon PRIVATE PkgConfig::KOVA_FAKE_NOTIFICATIONS_GIO nlohmann_json::nlohmann_json)
