# The layers' include roots. A source names a header as "folder/file.h"; each layer's library
# carries a root of its own that holds links to its own folders only, and a library sees the
# roots of the libraries it links. So a file reaches its own layer and those below it, and an
# include that points up a layer does not build ("No such file or directory").
# Where links cannot be made (Windows without the right to make them), the project's folder is
# the one root, and the LayerIncludes test still refuses such an include.
function(tirval_layer_root target layer)
    set(root ${CMAKE_BINARY_DIR}/layers/${layer})
    file(MAKE_DIRECTORY ${root})
    foreach(folder ${ARGN})
        if(NOT IS_SYMLINK ${root}/${folder})
            file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC
                 RESULT failed)
            if(failed)
                message(STATUS "No link ${root}/${folder} (${failed}): one include root")
                target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
                return()
            endif()
        endif()
    endforeach()
    target_include_directories(${target} PUBLIC ${root})
endfunction()
