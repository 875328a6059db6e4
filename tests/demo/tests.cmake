# The demo of the run command: the console demo's steps, and the window in demo mode
# driven through its port lists. Both need tirval-sim (POSIX systems).
if(NOT TARGET tirval-sim)
    return()
endif()
add_executable(tirval_demo_cli_tests ${CMAKE_CURRENT_LIST_DIR}/../support/core_main.cpp
    ${CMAKE_CURRENT_LIST_DIR}/demo_cli_test.cpp ${CMAKE_CURRENT_LIST_DIR}/demo_folder_test.cpp)
target_link_libraries(tirval_demo_cli_tests PRIVATE tirval_demo GTest::gtest)
target_compile_definitions(tirval_demo_cli_tests PRIVATE TIRVAL_CLI="$<TARGET_FILE:tirval-cli>")
add_dependencies(tirval_demo_cli_tests tirval-sim tirval-cli)
# Both demos take the exchange server's port 2121, or the next one free when they start:
# run side by side, one of them finds it taken by the other a step later.
gtest_discover_tests(tirval_demo_cli_tests DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS link TIMEOUT 300 ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
               RESOURCE_LOCK demo_server_port)

# The window test runs under a real X server (xvfb-run) where there is one.
add_executable(tirval_demo_window_tests ${CMAKE_CURRENT_LIST_DIR}/demo_window_test.cpp)
target_include_directories(tirval_demo_window_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/..)
find_package(Qt6 REQUIRED COMPONENTS Test)
target_link_libraries(tirval_demo_window_tests PRIVATE tirval_ui Qt6::Test GTest::gtest)
# It finds tirval-sim where the window finds it: beside itself, or in ../sim.
set_target_properties(tirval_demo_window_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY
    ${CMAKE_BINARY_DIR}/app)
add_dependencies(tirval_demo_window_tests tirval-sim)
find_program(XVFB_RUN xvfb-run)
if(XVFB_RUN)
    add_test(NAME DemoWindow COMMAND ${XVFB_RUN} -a -s "-screen 0 1024x600x24"
             $<TARGET_FILE:tirval_demo_window_tests>)
else()
    add_test(NAME DemoWindow COMMAND tirval_demo_window_tests)
    set_tests_properties(DemoWindow PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endif()
set_tests_properties(DemoWindow PROPERTIES LABELS window TIMEOUT 180
                     RESOURCE_LOCK demo_server_port)
