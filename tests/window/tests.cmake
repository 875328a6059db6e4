# Window tests: the whole window, offscreen, with scripted message boxes.
find_package(Qt6 REQUIRED COMPONENTS Test)
file(GLOB window_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*_test.cpp)
tirval_test_binary(tirval_window_tests LABEL window
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/../support/widgets_main.cpp ${window_tests}
    LIBRARIES tirval_ui Qt6::Test)
