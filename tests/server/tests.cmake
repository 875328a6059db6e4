# Exchange server tests: the server against curl and Python's ftplib on loopback.
file(GLOB server_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*_test.cpp)
add_executable(tirval_server_tests ${CMAKE_CURRENT_LIST_DIR}/../support/core_main.cpp ${server_tests})
target_include_directories(tirval_server_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/..)
target_link_libraries(tirval_server_tests PRIVATE tirval_devices GTest::gtest)
target_compile_definitions(tirval_server_tests PRIVATE
    TIRVAL_SERVER_TESTS="${CMAKE_CURRENT_LIST_DIR}"
    TIRVAL_CLI="$<TARGET_FILE:tirval-cli>")
add_dependencies(tirval_server_tests tirval-cli)
gtest_discover_tests(tirval_server_tests DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS server TIMEOUT 120 ENVIRONMENT "QT_QPA_PLATFORM=offscreen")

# The server in the window (offscreen).
file(GLOB server_window_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/window/*_test.cpp)
add_executable(tirval_server_window_tests ${CMAKE_CURRENT_LIST_DIR}/../support/widgets_main.cpp
    ${server_window_tests})
target_include_directories(tirval_server_window_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/..)
target_link_libraries(tirval_server_window_tests PRIVATE tirval_ui GTest::gtest)
gtest_discover_tests(tirval_server_window_tests DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS window TIMEOUT 120 ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
