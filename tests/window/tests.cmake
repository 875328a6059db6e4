# Window tests: the whole window, offscreen, with scripted message boxes.
find_package(Qt6 REQUIRED COMPONENTS Test)
file(GLOB window_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*_test.cpp)
tirval_test_binary(tirval_window_tests LABEL window
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/../support/widgets_main.cpp ${window_tests}
    LIBRARIES tirval_ui Qt6::Test)

# The window on real screens of several sizes, under Xvfb: the offscreen platform has one
# screen of its own size. Not for Windows, where the window runs on no X server.
find_program(XVFB_RUN xvfb-run)
if(XVFB_RUN AND NOT WIN32)
    add_executable(tirval_screen_tests ${CMAKE_CURRENT_LIST_DIR}/../support/widgets_main.cpp
                   ${CMAKE_CURRENT_LIST_DIR}/../screen/small_screen_test.cpp)
    target_include_directories(tirval_screen_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/..)
    target_link_libraries(tirval_screen_tests PRIVATE tirval_ui GTest::gtest)
    foreach(size 1024x600 1280x900)
        add_test(NAME SmallScreen.${size} COMMAND ${XVFB_RUN} -a -s "-screen 0 ${size}x24"
                                                  $<TARGET_FILE:tirval_screen_tests>)
        set_tests_properties(SmallScreen.${size} PROPERTIES LABELS window
                             TIMEOUT ${TIRVAL_TIMEOUT_window} ENVIRONMENT "QT_QPA_PLATFORM=xcb")
    endforeach()
endif()
