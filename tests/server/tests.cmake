# Exchange server tests: the server against curl and Python's ftplib on loopback (and POSIX
# signals: not built for Windows).
if(NOT WIN32)
    file(GLOB server_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*_test.cpp)
    tirval_test_binary(tirval_server_tests LABEL server
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/../support/core_main.cpp ${server_tests}
        LIBRARIES tirval_session tirval_demo
        DEFINITIONS TIRVAL_SERVER_TESTS="${CMAKE_CURRENT_LIST_DIR}"
                    TIRVAL_CLI="$<TARGET_FILE:tirval-cli>"
        PROGRAMS tirval-cli)
endif()

# The server in the window (offscreen).
file(GLOB server_window_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/window/*_test.cpp)
tirval_test_binary(tirval_server_window_tests LABEL window
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/../support/widgets_main.cpp ${server_window_tests}
    LIBRARIES tirval_ui)

# A few minutes of the soak: panel sessions mixed with hostile clients against
# `tirval-cli serve`; every panel served, memory and descriptors flat after warm-up.
# Under AddressSanitizer, freed memory waits in a quarantine that would read as growth.
# Alone: its thousands of connections take local ports that the tests which pick a free
# port for a server of their own would find taken a moment later.
if(NOT WIN32) # the benchmark is not built there
    add_test(NAME ServerSoak COMMAND tirval_server_bench --soak 100)
    set_tests_properties(ServerSoak PROPERTIES LABELS server TIMEOUT 240 RUN_SERIAL TRUE
        ENVIRONMENT "ASAN_OPTIONS=quarantine_size_mb=1")
endif()
