# Link tests: the programmer's cable code against tirval-sim over real pseudo-terminals.
if(NOT TARGET tirval-sim)
    return()
endif()
file(GLOB link_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*_test.cpp)
add_executable(tirval_link_tests ${CMAKE_CURRENT_LIST_DIR}/link_main.cpp ${link_tests})
target_include_directories(tirval_link_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/..)
target_link_libraries(tirval_link_tests PRIVATE tirval_devices GTest::gtest)
target_compile_definitions(tirval_link_tests PRIVATE
    TIRVAL_SIM="$<TARGET_FILE:tirval-sim>"
    TIRVAL_CLI="$<TARGET_FILE:tirval-cli>"
    TIRVAL_TRANSCRIPTS="${CMAKE_CURRENT_LIST_DIR}/modem_transcripts")
add_dependencies(tirval_link_tests tirval-sim tirval-cli)
gtest_discover_tests(tirval_link_tests DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS link TIMEOUT 180 ENVIRONMENT "QT_QPA_PLATFORM=offscreen")

# The cable link bound to the real window (offscreen).
file(GLOB link_window_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/window/*_test.cpp)
add_executable(tirval_link_window_tests ${CMAKE_CURRENT_LIST_DIR}/../support/widgets_main.cpp
    ${link_window_tests})
target_include_directories(tirval_link_window_tests PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/.. ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(tirval_link_window_tests PRIVATE tirval_ui GTest::gtest)
target_compile_definitions(tirval_link_window_tests PRIVATE TIRVAL_SIM="$<TARGET_FILE:tirval-sim>")
add_dependencies(tirval_link_window_tests tirval-sim)
gtest_discover_tests(tirval_link_window_tests DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS window TIMEOUT 120 ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
