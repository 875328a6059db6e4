# Fails when the engine (core and devices) waits by nesting an event loop or by
# blocking: QEventLoop, processEvents, the blocking waitFor... calls, exec(). Exchanges
# wait as coroutines instead. Run by CTest: cmake -DROOT=<source dir> -P this file.
set(folders common model events image link gsm remote database)
set(pattern "QEventLoop|processEvents|waitFor[A-Z(]|[^A-Za-z_]exec[ ]*\\(")
set(found "")
foreach(folder ${folders})
    file(GLOB_RECURSE sources ${ROOT}/${folder}/*.h ${ROOT}/${folder}/*.cpp)
    foreach(source ${sources})
        file(STRINGS ${source} lines REGEX "${pattern}")
        foreach(line ${lines})
            string(APPEND found "${source}: ${line}\n")
        endforeach()
    endforeach()
endforeach()
if(found)
    message(FATAL_ERROR "A nested or blocking wait in the engine:\n${found}")
endif()
