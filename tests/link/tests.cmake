# Link tests: the programmer's cable code against tirval-sim over real pseudo-terminals.
if(NOT TARGET tirval-sim)
    return()
endif()
file(GLOB link_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*_test.cpp)
tirval_test_binary(tirval_link_tests LABEL link
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/link_main.cpp ${link_tests}
    LIBRARIES tirval_session tirval_demo
    DEFINITIONS TIRVAL_SIM="$<TARGET_FILE:tirval-sim>"
                TIRVAL_CLI="$<TARGET_FILE:tirval-cli>"
                TIRVAL_TRANSCRIPTS="${CMAKE_CURRENT_LIST_DIR}/modem_transcripts"
    PROGRAMS tirval-sim tirval-cli)

# The cable link bound to the real window (offscreen).
file(GLOB link_window_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/window/*_test.cpp)
tirval_test_binary(tirval_link_window_tests LABEL window
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/../support/widgets_main.cpp ${link_window_tests}
    LIBRARIES tirval_ui
    INCLUDES ${CMAKE_CURRENT_LIST_DIR}
    DEFINITIONS TIRVAL_SIM="$<TARGET_FILE:tirval-sim>"
    PROGRAMS tirval-sim)
