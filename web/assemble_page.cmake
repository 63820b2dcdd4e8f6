# Puts the engine (the compiled program with its wasm), the worker's scripts
# and the page's own scripts into the page. The engine and the worker stay
# text blocks that are not run where they stand: the page hands them to a
# Web Worker for every run. Each page script gets a script element of its
# own, in the order given.
#   -DENGINE= -DPAGE= -DSOURCES=<folder of the scripts> -DOUTPUT=
#   -DWORKER_SCRIPTS=a.js,b.js -DPAGE_SCRIPTS=c.js,d.js
file(READ ${ENGINE} engine)
file(READ ${PAGE} page)

function(read_script name into)
  file(READ ${SOURCES}/${name} text)
  string(FIND "${text}" "</script" closing)
  if(NOT closing EQUAL -1)
    message(FATAL_ERROR "${name} holds </script and cannot be inlined")
  endif()
  set(${into} "${text}" PARENT_SCOPE)
endfunction()

string(FIND "${engine}" "</script" closing)
if(NOT closing EQUAL -1)
  message(FATAL_ERROR "the engine holds </script and cannot be inlined")
endif()

string(REPLACE "," ";" worker_scripts "${WORKER_SCRIPTS}")
set(worker "")
foreach(name IN LISTS worker_scripts)
  read_script(${name} text)
  string(APPEND worker "// ${name}\n${text}\n")
endforeach()

string(REPLACE "," ";" page_scripts "${PAGE_SCRIPTS}")
set(scripts "")
foreach(name IN LISTS page_scripts)
  read_script(${name} text)
  string(APPEND scripts "<script>\n// ${name}\n${text}</script>\n")
endforeach()

string(REPLACE "@QUILLET_ENGINE@" "${engine}" page "${page}")
string(REPLACE "@QUILLET_WORKER@" "${worker}" page "${page}")
string(REPLACE "@QUILLET_PAGE_SCRIPTS@" "${scripts}" page "${page}")
file(WRITE ${OUTPUT} "${page}")
