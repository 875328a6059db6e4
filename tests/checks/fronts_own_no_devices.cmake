# Fails when a front makes a port, the exchange server or a session of its own instead of
# taking them from its one programmer (session/programmer.h): a member, a local or a
# make_unique of PanelPort, ModemPort, ExchangeServer, RemoteSessions, ServerSession or
# PanelSession. In the window (app/) it fails too when a control or a binding is looked up
# by its object name (findChild, findChildren) anywhere but in main_window.cpp, which builds
# the controls and hands them out through its accessors: a renamed control would unbind
# silently.
# Run by CTest: cmake -DROOT=<source dir> -P this file.
set(fronts app cli demo)
set(types "PanelPort|ModemPort|ExchangeServer|RemoteSessions|ServerSession|PanelSession")
set(pattern "(^|[^:&*<A-Za-z_])(${types})[ \t]+[A-Za-z_][A-Za-z_0-9]*[ \t]*[;({=]|make_unique<(${types})>")
set(lookup "findChild(ren)?<")
set(found "")
set(lookups "")
foreach(folder ${fronts})
    file(GLOB_RECURSE sources ${ROOT}/${folder}/*.h ${ROOT}/${folder}/*.cpp)
    foreach(source ${sources})
        file(RELATIVE_PATH relative ${ROOT} ${source})
        file(STRINGS ${source} lines REGEX "${pattern}")
        foreach(line ${lines})
            string(APPEND found "${relative}: ${line}\n")
        endforeach()
        if(folder STREQUAL "app" AND NOT relative STREQUAL "app/main_window.cpp")
            file(STRINGS ${source} lines REGEX "${lookup}")
            foreach(line ${lines})
                string(APPEND lookups "${relative}: ${line}\n")
            endforeach()
        endif()
    endforeach()
endforeach()
set(message "")
if(found)
    string(APPEND message "A front makes a device or a session of its own:\n${found}")
endif()
if(lookups)
    string(APPEND message "The window looks a control or a binding up by name:\n${lookups}")
endif()
if(message)
    message(FATAL_ERROR "${message}")
endif()
