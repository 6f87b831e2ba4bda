# Helpers shared by every folder's CMakeLists.txt.
#
# folvane_add_library(<target> [CORE_ONLY] [EXCLUDE <files>...] [DEPS <targets and libraries>...])
#   One static library for the folder it is called from: every .cpp/.h/.ui file directly in that
#   folder belongs to it, so adding a class never needs a CMake edit (EXCLUDE leaves out the sources
#   of an executable that lives beside its library). The links given in DEPS are
#   the dependencies the folder is allowed to have, and the build holds it to them: the library
#   exposes only its own folder (see below), so an include of a folder it does not link is not
#   found. scripts/check-layers.py checks the same from the sources.
#
# folvane_add_test(<name> SOURCES <files>... [LIBS <targets>...] [LABELS <labels>...] [TIMEOUT <s>])
#   One QtTest executable, registered with CTest. Tests run headless unless they ask for Xvfb.
#
# folvane_add_tests_from_glob(LIBS <targets>... [LABELS ...])
#   Every tst_*.cpp of the calling folder becomes its own test executable.
#
# Precompiled headers (FOLVANE_PCH): cmake/precompiled.h for the libraries and
# cmake/precompiled_tests.h for the tests, each compiled once (folvane_pch, folvane_test_pch) and
# reused by every target of its kind, which needs the same compiler flags and macros. The macros that
# differ from target to target (QT_<module>_LIB) matter to QtTest only, so every test links the same
# Qt modules.

option(FOLVANE_PCH "Precompile the common Qt headers" ON)
if(FOLVANE_PCH)
    foreach(_pch folvane_pch folvane_test_pch)
        add_library(${_pch} STATIC "${FOLVANE_SOURCE_DIR}/cmake/empty.cpp")
        set_target_properties(${_pch} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
    endforeach()
    target_link_libraries(folvane_pch PRIVATE Qt5::Widgets Qt5::Network)
    target_precompile_headers(folvane_pch PRIVATE "${FOLVANE_SOURCE_DIR}/cmake/precompiled.h")
    target_link_libraries(folvane_test_pch PRIVATE Qt5::Test Qt5::Widgets Qt5::Network)
    target_precompile_headers(folvane_test_pch PRIVATE "${FOLVANE_SOURCE_DIR}/cmake/precompiled_tests.h")
endif()

# Under the sanitizers (FOLVANE_SANITIZE) every test, and every program it starts, stops at the
# first report with its stack; leaks of the uninstrumented system libraries named in
# tests/sanitizer/lsan.supp are not reported.
if(FOLVANE_SANITIZE)
    set(FOLVANE_SANITIZER_TEST_ENVIRONMENT
        "ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=0:check_initialization_order=1"
        "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1"
        "LSAN_OPTIONS=suppressions=${FOLVANE_SOURCE_DIR}/tests/sanitizer/lsan.supp:print_suppressions=0")
endif()

function(folvane_add_library target)
    # CORE_ONLY: a library that links QtCore alone cannot use the precompiled Qt headers (they include
    # the Gui, Widgets and Network modules).
    cmake_parse_arguments(ARG "CORE_ONLY" "" "DEPS;EXCLUDE" ${ARGN})
    file(GLOB _sources CONFIGURE_DEPENDS
        "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp"
        "${CMAKE_CURRENT_SOURCE_DIR}/*.h"
        "${CMAKE_CURRENT_SOURCE_DIR}/*.ui")
    foreach(_excluded ${ARG_EXCLUDE})
        list(REMOVE_ITEM _sources "${CMAKE_CURRENT_SOURCE_DIR}/${_excluded}")
    endforeach()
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
    if(FOLVANE_PCH AND NOT ARG_CORE_ONLY)
        target_precompile_headers(${target} REUSE_FROM folvane_pch)
    endif()
endfunction()

function(folvane_add_test name)
    cmake_parse_arguments(ARG "XVFB" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    # folvane_resources is an OBJECT library: linked directly so that every test has the icons.
    target_link_libraries(${name} PRIVATE Qt5::Test Qt5::Widgets Qt5::Network ${ARG_LIBS} folvane_resources)
    if(FOLVANE_PCH)
        target_precompile_headers(${name} REUSE_FROM folvane_test_pch)
        # A test's moc file is nearly always empty (its moc output is included by the test itself):
        # loading the precompiled headers would cost more than compiling it.
        set_source_files_properties("${CMAKE_CURRENT_BINARY_DIR}/${name}_autogen/mocs_compilation.cpp"
            PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    endif()
    target_include_directories(${name} PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}" "${FOLVANE_SOURCE_DIR}/tests")
    target_compile_definitions(${name} PRIVATE
        FOLVANE_SOURCE_DIR="${FOLVANE_SOURCE_DIR}"
        FOLVANE_BINARY_DIR="${CMAKE_BINARY_DIR}"
        FOLVANE_FIXTURES_DIR="${FOLVANE_SOURCE_DIR}/tests/fixtures")
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
    # Whatever renders a page starts rendering workers (bin/, found from tests/ too).
    if(TARGET folvane-render-worker)
        add_dependencies(${name} folvane-render-worker)
    endif()
    if(ARG_XVFB)
        add_test(NAME ${name} COMMAND "${FOLVANE_SOURCE_DIR}/scripts/with-xvfb.sh" $<TARGET_FILE:${name}>)
    else()
        add_test(NAME ${name} COMMAND ${name})
    endif()
    set(_env "QT_QPA_PLATFORM=offscreen;FOLVANE_BIN_DIR=${CMAKE_BINARY_DIR}/bin")
    if(ARG_XVFB)
        set(_env "FOLVANE_BIN_DIR=${CMAKE_BINARY_DIR}/bin")
    endif()
    list(APPEND _env ${FOLVANE_SANITIZER_TEST_ENVIRONMENT})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${_env}")
    if(ARG_LABELS)
        set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
    endif()
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 300)
    endif()
    if(FOLVANE_SANITIZE)
        # The sanitizers make the programs two to three times slower.
        math(EXPR ARG_TIMEOUT "${ARG_TIMEOUT} * 3")
    endif()
    set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT})
endfunction()

function(folvane_add_tests_from_glob)
    cmake_parse_arguments(ARG "" "" "LIBS;LABELS" ${ARGN})
    file(GLOB _tests CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/tst_*.cpp")
    foreach(_test ${_tests})
        get_filename_component(_name "${_test}" NAME_WE)
        folvane_add_test(${_name} SOURCES "${_test}" LIBS ${ARG_LIBS} LABELS ${ARG_LABELS})
    endforeach()
endfunction()
