# Fails when a C++ file of the tree differs from what clang-format makes of it
# (configuration: .clang-format at the root). The files are those that git tracks, or
# every .cpp and .h outside the build folders where the tree is not a git checkout.
# Run by CTest: cmake -DROOT=<source dir> -DCLANG_FORMAT=<program> -P this file.
if(NOT CLANG_FORMAT)
    message(FATAL_ERROR "clang-format is not installed (scripts/setup.sh installs it)")
endif()
find_program(GIT git)
set(files "")
if(GIT AND EXISTS ${ROOT}/.git)
    execute_process(COMMAND ${GIT} ls-files -- "*.cpp" "*.h" WORKING_DIRECTORY ${ROOT}
                    OUTPUT_VARIABLE listed RESULT_VARIABLE failed)
    if(NOT failed)
        string(REPLACE "\n" ";" files "${listed}")
    endif()
endif()
if(NOT files)
    file(GLOB_RECURSE files RELATIVE ${ROOT} ${ROOT}/*.cpp ${ROOT}/*.h)
    list(FILTER files EXCLUDE REGEX "^build")
endif()
list(FILTER files EXCLUDE REGEX "^$")
execute_process(COMMAND ${CLANG_FORMAT} --dry-run --Werror ${files} WORKING_DIRECTORY ${ROOT}
                RESULT_VARIABLE result ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "Not formatted (run clang-format -i on these files):\n${errors}")
endif()
