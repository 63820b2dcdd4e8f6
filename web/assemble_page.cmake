# Puts the engine (the compiled programs with their wasm), the workers'
# scripts and the page's own scripts into the page. The engine runs where it
# stands (it only defines its factory) and is handed to the program worker
# as well; the workers stay text blocks that are not run where they stand:
# the page hands them to Web Workers. Each page script gets a script element of its own, in the order
# given.
#   -DENGINE= -DPAGE= -DSOURCES=<folder of the scripts> -DOUTPUT=
#   -DWORKER_SCRIPTS=a.js,b.js -DPICTURE_WORKER_SCRIPTS=c.js -DPAGE_SCRIPTS=d.js,e.js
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

# The scripts named, one after another, each after a comment with its name
# and between `before` and `after`.
function(text_block names before after into)
  string(REPLACE "," ";" names "${names}")
  set(block "")
  foreach(name IN LISTS names)
    read_script(${name} text)
    string(APPEND block "${before}// ${name}\n${text}${after}")
  endforeach()
  set(${into} "${block}" PARENT_SCOPE)
endfunction()

text_block("${WORKER_SCRIPTS}" "" "\n" worker)
text_block("${PICTURE_WORKER_SCRIPTS}" "" "\n" picture_worker)
text_block("${PAGE_SCRIPTS}" "<script>\n" "</script>\n" scripts)

string(REPLACE "@QUILLET_ENGINE@" "${engine}" page "${page}")
string(REPLACE "@QUILLET_WORKER@" "${worker}" page "${page}")
string(REPLACE "@QUILLET_PICTURE_WORKER@" "${picture_worker}" page "${page}")
string(REPLACE "@QUILLET_PAGE_SCRIPTS@" "${scripts}" page "${page}")
file(WRITE ${OUTPUT} "${page}")
