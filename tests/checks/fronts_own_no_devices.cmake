# Fails when a front makes a port, the exchange server or a session of its own instead of
# taking them from its one programmer (session/programmer.h): a member, a local or a
# make_unique of PanelPort, ModemPort, ExchangeServer, RemoteSessions, ServerSession or
# PanelSession. The window's bindings (app/) still own theirs and are not checked yet.
# Run by CTest: cmake -DROOT=<source dir> -P this file.
set(fronts cli demo)
set(types "PanelPort|ModemPort|ExchangeServer|RemoteSessions|ServerSession|PanelSession")
set(pattern "(^|[^:&*<A-Za-z_])(${types})[ \t]+[A-Za-z_][A-Za-z_0-9]*[ \t]*[;({=]|make_unique<(${types})>")
set(found "")
foreach(folder ${fronts})
    file(GLOB_RECURSE sources ${ROOT}/${folder}/*.h ${ROOT}/${folder}/*.cpp)
    foreach(source ${sources})
        file(RELATIVE_PATH relative ${ROOT} ${source})
        file(STRINGS ${source} lines REGEX "${pattern}")
        foreach(line ${lines})
            string(APPEND found "${relative}: ${line}\n")
        endforeach()
    endforeach()
endforeach()
if(found)
    message(FATAL_ERROR "A front makes a device or a session of its own:\n${found}")
endif()
