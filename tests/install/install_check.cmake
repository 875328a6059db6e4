# Run by CTest: cmake -DBUILD=<build dir> -DPREFIX=<empty dir> [-DVALIDATE=<tool>] -P this file.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX}
                RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE error)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${error}")
endif()
foreach(file bin/tirval bin/tirval-cli share/applications/tirval.desktop
             share/icons/hicolor/scalable/apps/tirval.svg share/tirval/examples/Informer.ini
             share/tirval/examples/Surgard.ini)
    if(NOT EXISTS ${PREFIX}/${file})
        message(FATAL_ERROR "not installed: ${file}")
    endif()
endforeach()
execute_process(COMMAND ${PREFIX}/bin/tirval-cli --help RESULT_VARIABLE result
                OUTPUT_VARIABLE out ERROR_VARIABLE error)
if(NOT result EQUAL 0 OR NOT out MATCHES "tirval-cli")
    message(FATAL_ERROR "installed tirval-cli --help: ${result} ${out}${error}")
endif()
if(VALIDATE)
    execute_process(COMMAND ${VALIDATE} ${PREFIX}/share/applications/tirval.desktop
                    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE error)
    if(NOT result EQUAL 0 OR out OR error)
        message(FATAL_ERROR "desktop-file-validate: ${out}${error}")
    endif()
endif()
file(REMOVE_RECURSE ${PREFIX})
