# Helpers shared by every folder's CMakeLists.txt.
#
# folvane_add_library(<target> [DEPS <targets and libraries>...])
#   One static library for the folder it is called from: every .cpp/.h/.ui file directly in that
#   folder belongs to it, so adding a class never needs a CMake edit. The links given in DEPS are
#   the dependencies the folder is allowed to have, and the build holds it to them: the library
#   exposes only its own folder (see below), so an include of a folder it does not link is not
#   found. scripts/check-layers.py checks the same from the sources.
#
# folvane_add_test(<name> SOURCES <files>... [LIBS <targets>...] [LABELS <labels>...] [TIMEOUT <s>])
#   One QtTest executable, registered with CTest. Tests run headless unless they ask for Xvfb.
#
# folvane_add_tests_from_glob(LIBS <targets>... [LABELS ...])
#   Every tst_*.cpp of the calling folder becomes its own test executable.

function(folvane_add_library target)
    cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
    file(GLOB _sources CONFIGURE_DEPENDS
        "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp"
        "${CMAKE_CURRENT_SOURCE_DIR}/*.h"
        "${CMAKE_CURRENT_SOURCE_DIR}/*.ui")
    if(NOT _sources)
        # An empty folder still gets its library so that the link graph is there from the start.
        set(_sources "${FOLVANE_SOURCE_DIR}/cmake/empty.cpp")
    endif()
    add_library(${target} STATIC ${_sources})
    # The library's include root, in the build tree: it holds links to the headers of this folder
    # only, under their path from the repository root, so "#include "document/service/x.h"" works in
    # the library and in what links it, while the headers of other folders (a higher layer, or a
    # sub-folder that is a library of its own) are not there.
    file(RELATIVE_PATH _folder "${FOLVANE_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}")
    set(_root "${CMAKE_BINARY_DIR}/include/${target}")
    file(REMOVE_RECURSE "${_root}")
    file(MAKE_DIRECTORY "${_root}/${_folder}")
    file(GLOB _headers CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
    foreach(_header ${_headers})
        get_filename_component(_name "${_header}" NAME)
        file(CREATE_LINK "${_header}" "${_root}/${_folder}/${_name}" SYMBOLIC)
    endforeach()
    target_include_directories(${target} PUBLIC "${_root}")
    set_target_properties(${target} PROPERTIES FOLVANE_OWN_INCLUDE_ROOT "${_root}")
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
endfunction()

function(folvane_add_test name)
    cmake_parse_arguments(ARG "XVFB" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    # folvane_resources is an OBJECT library: linked directly so that every test has the icons.
    target_link_libraries(${name} PRIVATE Qt5::Test ${ARG_LIBS} folvane_resources)
    target_include_directories(${name} PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}" "${FOLVANE_SOURCE_DIR}/tests")
    target_compile_definitions(${name} PRIVATE
        FOLVANE_SOURCE_DIR="${FOLVANE_SOURCE_DIR}"
        FOLVANE_BINARY_DIR="${CMAKE_BINARY_DIR}"
        FOLVANE_FIXTURES_DIR="${FOLVANE_SOURCE_DIR}/tests/fixtures")
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
    if(ARG_XVFB)
        add_test(NAME ${name} COMMAND "${FOLVANE_SOURCE_DIR}/scripts/with-xvfb.sh" $<TARGET_FILE:${name}>)
    else()
        add_test(NAME ${name} COMMAND ${name})
    endif()
    set(_env "QT_QPA_PLATFORM=offscreen;FOLVANE_BIN_DIR=${CMAKE_BINARY_DIR}/bin")
    if(ARG_XVFB)
        set(_env "FOLVANE_BIN_DIR=${CMAKE_BINARY_DIR}/bin")
    endif()
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${_env}")
    if(ARG_LABELS)
        set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
    endif()
    if(ARG_TIMEOUT)
        set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT})
    else()
        set_tests_properties(${name} PROPERTIES TIMEOUT 300)
    endif()
endfunction()

function(folvane_add_tests_from_glob)
    cmake_parse_arguments(ARG "" "" "LIBS;LABELS" ${ARGN})
    file(GLOB _tests CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/tst_*.cpp")
    foreach(_test ${_tests})
        get_filename_component(_name "${_test}" NAME_WE)
        folvane_add_test(${_name} SOURCES "${_test}" LIBS ${ARG_LIBS} LABELS ${ARG_LABELS})
    endforeach()
endfunction()
