# Fails when lrelease finds unfinished (untranslated) entries in the catalogue TS.
execute_process(COMMAND "${LRELEASE}" "${TS}" -qm "${CMAKE_CURRENT_BINARY_DIR}/check.qm"
    OUTPUT_VARIABLE _out ERROR_VARIABLE _err RESULT_VARIABLE _rc)
message("${_out}${_err}")
if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "lrelease failed on ${TS}")
endif()
if(NOT _out MATCHES "\\(([0-9]+) finished and 0 unfinished\\)")
    message(FATAL_ERROR "${TS} has unfinished entries")
endif()
if(_out MATCHES "untranslated")
    message(FATAL_ERROR "${TS} has untranslated entries")
endif()
