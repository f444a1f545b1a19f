# Build helpers shared by every folder of the project.
#
# The JUCE modules are compiled exactly once, inside the plug-in's shared-code
# archive (target ORLIX_SHARED_CODE, made by juce_add_plugin in targets/).  The
# product's folders, the tests and the benchmarks compile against the same
# headers and definitions and link that one archive.

set(ORLIX_SHARED_CODE OrlixEQ)

# Compile `target` with the include paths, definitions and options of the
# shared-code archive, without compiling any JUCE module source again.
function(orlix_use_juce target)
    target_include_directories(${target} PRIVATE
        "${PROJECT_SOURCE_DIR}"
        $<TARGET_PROPERTY:${ORLIX_SHARED_CODE},INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} PRIVATE
        $<TARGET_PROPERTY:${ORLIX_SHARED_CODE},COMPILE_DEFINITIONS>)
    target_compile_options(${target} PRIVATE
        $<TARGET_PROPERTY:${ORLIX_SHARED_CODE},COMPILE_OPTIONS>)
    target_compile_features(${target} PRIVATE cxx_std_17)
endfunction()

# One object library per product folder; its objects end up in the shared-code
# archive.  Sources are globbed so that adding a file needs no CMake edit.
function(orlix_add_folder_library name folder)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/${folder}/*.cpp")
    if(NOT sources)
        return()
    endif()
    add_library(${name} OBJECT ${sources})
    orlix_use_juce(${name})
    target_compile_options(${name} PRIVATE -Wall -Wextra -Wno-unused-parameter)
    set_property(GLOBAL APPEND PROPERTY ORLIX_FOLDER_LIBRARIES ${name})
endfunction()

# ORLIX_TEST_LABEL, when set, replaces every test's labels, and
# ORLIX_TEST_ENVIRONMENT is added to every test's environment (the sanitizer
# build sets both).

# Registers each test of a GoogleTest program with CTest, with the extra
# environment of the build.
#   orlix_discover_tests(target TIMEOUT s LABELS ...)
function(orlix_discover_tests target)
    cmake_parse_arguments(ARG "" "TIMEOUT" "LABELS" ${ARGN})
    if(ORLIX_TEST_LABEL)
        set(ARG_LABELS ${ORLIX_TEST_LABEL})
    endif()
    # One label only: the discovery script passes the properties on as a flat list.
    set(properties TIMEOUT ${ARG_TIMEOUT} LABELS ${ARG_LABELS})
    if(ORLIX_TEST_ENVIRONMENT)
        list(APPEND properties ENVIRONMENT "${ORLIX_TEST_ENVIRONMENT}")
    endif()
    gtest_discover_tests(${target}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        PROPERTIES ${properties})
endfunction()

# A GoogleTest suite linked against the shared-code archive.
#   orlix_add_test_suite(NAME name SOURCES ... [XVFB] [LABELS ...] [TIMEOUT s])
# Suites marked XVFB run as one CTest entry under `xvfb-run -a`; the others are
# discovered test by test.
function(orlix_add_test_suite)
    cmake_parse_arguments(ARG "XVFB" "NAME;TIMEOUT" "SOURCES;LABELS" ${ARGN})
    add_executable(${ARG_NAME} ${ARG_SOURCES})
    orlix_use_juce(${ARG_NAME})
    target_link_libraries(${ARG_NAME} PRIVATE
        orlix_test_support ${ORLIX_SHARED_CODE}
        GTest::gtest GTest::gmock)
    target_compile_definitions(${ARG_NAME} PRIVATE
        ORLIX_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}")
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 300)
    endif()
    if(ORLIX_TEST_LABEL)
        set(ARG_LABELS ${ORLIX_TEST_LABEL})
    endif()
    if(ARG_XVFB)
        add_test(NAME ${ARG_NAME}
                 COMMAND xvfb-run -a -s "-screen 0 1600x1000x24" $<TARGET_FILE:${ARG_NAME}>)
        set_tests_properties(${ARG_NAME} PROPERTIES TIMEOUT ${ARG_TIMEOUT} LABELS "${ARG_LABELS}")
        if(ORLIX_TEST_ENVIRONMENT)
            set_tests_properties(${ARG_NAME} PROPERTIES ENVIRONMENT "${ORLIX_TEST_ENVIRONMENT}")
        endif()
    else()
        orlix_discover_tests(${ARG_NAME} TIMEOUT ${ARG_TIMEOUT} LABELS ${ARG_LABELS})
    endif()
endfunction()
