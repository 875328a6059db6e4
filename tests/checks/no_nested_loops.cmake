# Fails when a wait nests an event loop or blocks.
# The engine (core and devices): QEventLoop, processEvents, Qt's blocking waitFor... calls,
# QCoro::waitFor, exec(). A coroutine of our own may be called waitFor..., and QCoro's
# awaitables (co_await qCoro(socket).waitForReadyRead()) do not block: exchanges wait as those.
# The fronts: only their main() functions run a loop. Elsewhere no exec() of a dialog or a
# box, nor the static boxes and file dialogs that run one of their own (they open, and
# whoever needs the answer awaits it), no processEvents, no QEventLoop, no QCoro::waitFor.
# Run by CTest: cmake -DROOT=<source dir> -P this file.
set(engine common model events image sms exchange link gsm remote session database demo)
set(fronts app cli sim)
set(blocking "ReadyRead|BytesWritten|Connected|Disconnected|Finished|Started|NewConnection")
set(pattern "QEventLoop|processEvents|waitFor(${blocking})|QCoro::waitFor|[^A-Za-z_]exec[ ]*\\(")
set(modal "QMessageBox::(critical|information|question|warning|about)|QFileDialog::get|QInputDialog::get|QColorDialog::getColor|QFontDialog::getFont")
set(found "")
foreach(folder ${engine} ${fronts})
    list(FIND fronts ${folder} front)
    file(GLOB_RECURSE sources ${ROOT}/${folder}/*.h ${ROOT}/${folder}/*.cpp)
    foreach(source ${sources})
        file(STRINGS ${source} lines)
        set(inMain FALSE)
        foreach(line ${lines})
            # A front's main() runs the program's one loop; it comes last in its file.
            if(front GREATER -1 AND line MATCHES "^int main\\(")
                set(inMain TRUE)
            endif()
            if(inMain OR NOT (line MATCHES "${pattern}" OR (front GREATER -1 AND line MATCHES "${modal}")))
                continue()
            endif()
            # QCoro's awaitable forms bear the blocking calls' names: co_await qCoro(x).waitFor...
            if(NOT line MATCHES "co_await|qCoro\\(")
                string(APPEND found "${source}: ${line}\n")
            endif()
        endforeach()
    endforeach()
endforeach()
if(found)
    message(FATAL_ERROR "A nested or blocking wait:\n${found}")
endif()
