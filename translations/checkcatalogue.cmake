# Fails when the catalogue TS has unfinished (untranslated) entries, or when a text of the sources
# (the folders of sources.txt) is missing from it: a copy is refreshed from the sources with lupdate,
# as scripts/update-translations.sh does, and must have no unfinished entries either.
get_filename_component(_name "${TS}" NAME_WE)
set(_copy "${CMAKE_CURRENT_BINARY_DIR}/${_name}_check.ts")
configure_file("${TS}" "${_copy}" COPYONLY)
file(STRINGS "${SOURCE_DIR}/translations/sources.txt" _lines)
set(_folders)
foreach(_line ${_lines})
    if(NOT _line MATCHES "^#" AND NOT _line STREQUAL "")
        list(APPEND _folders "${_line}")
    endif()
endforeach()
set(_extra)
if(_name MATCHES "_en$")
    set(_extra -pluralonly)
endif()
execute_process(COMMAND "${LUPDATE}" -silent -no-obsolete -locations none ${_extra} -I . ${_folders}
        -ts "${_copy}"
    WORKING_DIRECTORY "${SOURCE_DIR}" RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "lupdate failed on ${TS}: ${_out}${_err}")
endif()

foreach(_ts "${TS}" "${_copy}")
    execute_process(COMMAND "${LRELEASE}" "${_ts}" -qm "${CMAKE_CURRENT_BINARY_DIR}/check.qm"
        OUTPUT_VARIABLE _out ERROR_VARIABLE _err RESULT_VARIABLE _rc)
    message("${_out}${_err}")
    if(NOT _rc EQUAL 0)
        message(FATAL_ERROR "lrelease failed on ${_ts}")
    endif()
    if(NOT _out MATCHES "\\(([0-9]+) finished and 0 unfinished\\)" OR _out MATCHES "untranslated")
        if(_ts STREQUAL TS)
            message(FATAL_ERROR "${TS} has unfinished entries")
        endif()
        # Name the texts the catalogue lacks.
        file(READ "${_copy}" _content)
        string(REPLACE ";" "," _content "${_content}")
        string(REGEX MATCHALL "<source>[^<]*</source>[ \t\r\n]*(<comment>[^<]*</comment>[ \t\r\n]*)?<translation type=\"unfinished\""
               _missing "${_content}")
        foreach(_entry ${_missing})
            string(REGEX REPLACE "<source>([^<]*)</source>.*" "\\1" _text "${_entry}")
            message("missing: ${_text}")
        endforeach()
        message(FATAL_ERROR "${TS} lacks texts of the sources: run scripts/update-translations.sh and translate them")
    endif()
endforeach()
