# Fails when the engine (core and devices) waits by nesting an event loop or by
# blocking: QEventLoop, processEvents, Qt's blocking waitFor... calls, QCoro::waitFor,
# exec(). A coroutine of our own may be called waitFor..., and QCoro's awaitables
# (co_await qCoro(socket).waitForReadyRead()) do not block: exchanges wait as those.
# Run by CTest: cmake -DROOT=<source dir> -P this file.
set(folders common model events image link gsm remote database)
set(blocking "ReadyRead|BytesWritten|Connected|Disconnected|Finished|Started|NewConnection")
set(pattern "QEventLoop|processEvents|waitFor(${blocking})|QCoro::waitFor|[^A-Za-z_]exec[ ]*\\(")
set(found "")
foreach(folder ${folders})
    file(GLOB_RECURSE sources ${ROOT}/${folder}/*.h ${ROOT}/${folder}/*.cpp)
    foreach(source ${sources})
        file(STRINGS ${source} lines REGEX "${pattern}")
        foreach(line ${lines})
            # QCoro's awaitable forms bear the blocking calls' names: co_await qCoro(x).waitFor...
            if(NOT line MATCHES "co_await|qCoro\\(")
                string(APPEND found "${source}: ${line}\n")
            endif()
        endforeach()
    endforeach()
endforeach()
if(found)
    message(FATAL_ERROR "A nested or blocking wait in the engine:\n${found}")
endif()
