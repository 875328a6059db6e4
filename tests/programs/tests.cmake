# The installed programs as a user starts them: copies of tirval and tirval-cli in a folder
# of their own, with a home of their own, no program folder named and no display.
tirval_test_binary(tirval_program_tests LABEL window
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/../support/core_main.cpp
            ${CMAKE_CURRENT_LIST_DIR}/program_folder_test.cpp
    LIBRARIES tirval_core
    DEFINITIONS TIRVAL_WINDOW="$<TARGET_FILE:tirval>" TIRVAL_CLI="$<TARGET_FILE:tirval-cli>"
    PROGRAMS tirval tirval-cli)
