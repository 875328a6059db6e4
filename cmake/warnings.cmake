# Warnings on and treated as errors, target by target: every library and executable of
# the project links tirval_warnings privately (tirval_apply_warnings below does it for
# the targets of the whole tree, so a new target cannot be forgotten). Nothing is
# silenced: Qt Core5Compat's codecs, used by common/cp1251.cpp, compile without a warning.
add_library(tirval_warnings INTERFACE)
if(MSVC)
    target_compile_options(tirval_warnings INTERFACE /W4 /WX /permissive-)
else()
    target_compile_options(tirval_warnings INTERFACE -Wall -Wextra -Werror)
endif()

function(tirval_apply_warnings dir)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(t ${targets})
        get_target_property(type ${t} TYPE)
        if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
            target_link_libraries(${t} PRIVATE tirval_warnings)
        endif()
    endforeach()
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(sub ${subdirs})
        tirval_apply_warnings(${sub})
    endforeach()
endfunction()
