# Fails when a file that uses Asio's coroutines awaits inside the condition of an if, a
# while or a switch: `if (co_await x())`, `while (!co_await y())`. GCC 12 miscompiles such
# a co_await of an asio::awaitable: the coroutine, resumed, runs into the trap of its
# resume switch (SIGILL or SIGSEGV at -O2). The value is taken into a local first:
#     const bool opened = co_await openData();
#     if (!opened) ...
# Run by CTest: cmake -DROOT=<source dir> -P this file.
# The build folders are not looked into: a cross build's holds a whole Qt.
file(GLOB folders LIST_DIRECTORIES true ${ROOT}/*)
set(sources "")
foreach(folder ${folders})
    get_filename_component(name ${folder} NAME)
    if(IS_DIRECTORY ${folder} AND NOT name MATCHES "^(build|\\.)")
        file(GLOB_RECURSE found_here ${folder}/*.h ${folder}/*.cpp)
        list(APPEND sources ${found_here})
    endif()
endforeach()
set(found "")
foreach(source ${sources})
    file(RELATIVE_PATH relative ${ROOT} ${source})
    file(READ ${source} content)
    if(NOT content MATCHES "#include <asio/|asio::awaitable")
        continue()
    endif()
    # Comments, strings and characters may hold brackets and words of their own.
    string(REGEX REPLACE "//[^\n]*" "" content "${content}")
    string(REGEX REPLACE "\"([^\"\\\\\n]|\\\\.)*\"" "\"\"" content "${content}")
    string(REGEX REPLACE "'([^'\\\\\n]|\\\\.)+'" "' '" content "${content}")
    set(rest "${content}")
    set(offset 0)
    while(rest MATCHES "(^|[^A-Za-z0-9_])((if|while|switch)[ \t\n]*(constexpr[ \t\n]*)?\\()")
        set(opening "${CMAKE_MATCH_2}")
        string(FIND "${rest}" "${CMAKE_MATCH_0}" at)
        string(LENGTH "${CMAKE_MATCH_0}" length)
        math(EXPR after "${at} + ${length}")
        string(SUBSTRING "${rest}" ${after} 600 window)
        # Each inner pair of brackets becomes <...> until the condition's own ")" is the
        # first one left.
        set(previous "")
        while(NOT window STREQUAL previous)
            set(previous "${window}")
            string(REGEX REPLACE "\\(([^()]*)\\)" "<\\1>" window "${window}")
        endwhile()
        string(FIND "${window}" ")" close)
        if(close GREATER -1)
            string(SUBSTRING "${rest}" ${after} ${close} condition)
            if(condition MATCHES "(^|[^A-Za-z0-9_])co_await([^A-Za-z0-9_]|$)")
                math(EXPR position "${offset} + ${at}")
                string(SUBSTRING "${content}" 0 ${position} before)
                string(REGEX MATCHALL "\n" breaks "${before}")
                list(LENGTH breaks line)
                math(EXPR line "${line} + 1")
                string(REGEX REPLACE "[ \t\n]+" " " shown "${opening}${condition})")
                string(APPEND found "${relative}:${line}: ${shown}\n")
            endif()
        endif()
        string(SUBSTRING "${rest}" ${after} -1 rest)
        math(EXPR offset "${offset} + ${after}")
    endwhile()
endforeach()
if(found)
    message(FATAL_ERROR "A co_await in a condition (GCC 12 miscompiles it; await into a "
                        "local first):\n${found}")
endif()
