# Window tests: the whole window, offscreen, with scripted message boxes.
find_package(Qt6 REQUIRED COMPONENTS Test)
file(GLOB window_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*_test.cpp)
add_executable(tirval_window_tests ${CMAKE_CURRENT_LIST_DIR}/../support/widgets_main.cpp ${window_tests})
target_include_directories(tirval_window_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/..)
target_link_libraries(tirval_window_tests PRIVATE tirval_ui Qt6::Test GTest::gtest)
gtest_discover_tests(tirval_window_tests DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS window TIMEOUT 120 ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
