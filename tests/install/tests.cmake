# cmake --install into an empty prefix gives working programs, the desktop entry (valid
# where desktop-file-validate is installed), the icon and the example event texts. The
# Windows installation is the zip of scripts/windows.sh --package, checked there.
if(WIN32)
    return()
endif()
find_program(DESKTOP_FILE_VALIDATE desktop-file-validate)
add_test(NAME Install COMMAND ${CMAKE_COMMAND} -DBUILD=${CMAKE_BINARY_DIR}
         -DPREFIX=${CMAKE_BINARY_DIR}/install-test -DVALIDATE=${DESKTOP_FILE_VALIDATE}
         -P ${CMAKE_CURRENT_LIST_DIR}/install_check.cmake)
# Its own label: it needs every program built, which the sanitizer build (unit, link and
# server tests only) does not do.
set_tests_properties(Install PROPERTIES LABELS install TIMEOUT 60)
