# Puts the engine (the compiled program with its wasm) and the page's own
# script into the page. The engine stays a text block that is not run where
# it stands: the page hands it to a Web Worker for every run.
file(READ ${ENGINE} engine)
# SCRIPT: the page's scripts, a list, put in in that order.
set(script "")
foreach(part ${SCRIPT})
  file(READ ${part} text)
  string(APPEND script "${text}\n")
endforeach()
file(READ ${PAGE} page)
foreach(part engine script)
  string(FIND "${${part}}" "</script" closing)
  if(NOT closing EQUAL -1)
    message(FATAL_ERROR "${part} holds </script and cannot be inlined")
  endif()
endforeach()
string(REPLACE "@QUILLET_ENGINE@" "${engine}" page "${page}")
string(REPLACE "@QUILLET_PAGE_SCRIPT@" "${script}" page "${page}")
file(WRITE ${OUTPUT} "${page}")
