# One static library per source area, built from exactly the files of its folder (subfolders included), so
# adding a file needs no edit here.
# GCC 12 reports -Wmaybe-uninitialized inside Qt containers held in std::variant at -O2 (false positives);
# clang (the fuzz build) has no such warning.
set(TAVRIN_WARNINGS -Wall -Wextra -Wno-missing-field-initializers $<$<CXX_COMPILER_ID:GNU>:-Wno-maybe-uninitialized>)

# CMake 3.25 with Ninja reruns moc for a target only when a file named in its last dependency record changed, so
# a header added later (found by a glob on the next build) would not be moc'ed and the link would miss its
# "vtable". When a target's headers differ from those of the last configure, its moc stamp goes, so moc runs
# again.
function(tavrin_moc_follows_headers target headers)
    set(header_list ${CMAKE_CURRENT_BINARY_DIR}/${target}_headers.txt)
    set(previous "")
    if(EXISTS ${header_list})
        file(READ ${header_list} previous)
    endif()
    if(NOT previous STREQUAL "${headers}")
        file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp)
        file(WRITE ${header_list} "${headers}")
    endif()
endfunction()

function(tavrin_area name)
    cmake_parse_arguments(ARG "" "" "DEPS;LIBS;PUBLIC_LIBS" ${ARGN})
    set(dir ${CMAKE_CURRENT_SOURCE_DIR}/${name})
    if(NOT IS_DIRECTORY ${dir})
        message(FATAL_ERROR "tavrin_area(${name}): no folder ${dir}")
    endif()
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.qrc)
    file(GLOB_RECURSE headers CONFIGURE_DEPENDS ${dir}/*.h)
    set(target tavrin_${name})
    tavrin_moc_follows_headers(${target} "${headers}")
    add_library(${target} STATIC ${sources} ${headers})
    target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
    target_compile_options(${target} PRIVATE ${TAVRIN_WARNINGS})
    target_link_libraries(${target} PUBLIC ${ARG_DEPS} ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_LIBS})
endfunction()
# One GoogleTest executable per test folder that holds .cpp files; its cases are discovered when the tests
# run, so discovery may need the test environment (X server, audio daemon) that exists only then. A file
# LABELS in the folder lists the folder's CTest labels (gpu, x11, audio, ui, slow), one per line.
function(tavrin_test_folder folder)
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
    if(NOT sources)
        return()
    endif()
    file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.h)
    string(REPLACE "/" "_" flat ${folder})
    set(target test_${flat})
    tavrin_moc_follows_headers(${target} "${headers}")
    add_executable(${target} ${sources} ${headers})
    target_compile_options(${target} PRIVATE ${TAVRIN_WARNINGS})
    target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${target} PRIVATE tavrin_testsupport)
    set(labels unit)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/LABELS)
        file(STRINGS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/LABELS labels)
    endif()
    gtest_discover_tests(${target}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        TEST_PREFIX "${flat}."
        TEST_LIST ${target}_TESTS
        PROPERTIES TIMEOUT 600)
    # Labels are set after discovery from the list of discovered tests: passing a list of labels through
    # gtest_discover_tests' PROPERTIES loses all but the first.
    set(labels_script ${CMAKE_CURRENT_BINARY_DIR}/${target}_labels.cmake)
    file(WRITE ${labels_script}
        "if(DEFINED ${target}_TESTS AND NOT \"\${${target}_TESTS}\" STREQUAL \"\")\n"
        "    set_tests_properties(\${${target}_TESTS} PROPERTIES LABELS \"${labels}\")\n"
        "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${labels_script})
endfunction()
