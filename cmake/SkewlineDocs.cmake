# SPDX-License-Identifier: MIT
# The API reference: `cmake --build BUILD --target docs` writes BUILD/docs/html/index.html from the
# installed headers. Not part of the default build.
find_package(Doxygen QUIET)
if(NOT DOXYGEN_FOUND)
    message(STATUS "Doxygen not found: no docs target")
    return()
endif()
set(SKEWLINE_DOCS_DIR ${PROJECT_BINARY_DIR}/docs)
get_property(skewline_public_headers GLOBAL PROPERTY SKEWLINE_PUBLIC_HEADERS)
list(APPEND skewline_public_headers ${PROJECT_SOURCE_DIR}/docs/api.md ${PROJECT_SOURCE_DIR}/docs/reference.dox)
list(JOIN skewline_public_headers " \\\n                         " SKEWLINE_DOCS_INPUT)
if(SKEWLINE_DOCS_WARNINGS_AS_ERRORS)
    set(SKEWLINE_DOXYGEN_WARN_AS_ERROR FAIL_ON_WARNINGS)
else()
    set(SKEWLINE_DOXYGEN_WARN_AS_ERROR NO)
endif()
configure_file(${PROJECT_SOURCE_DIR}/docs/Doxyfile.in ${SKEWLINE_DOCS_DIR}/Doxyfile @ONLY)
add_custom_target(docs
    COMMAND Doxygen::doxygen ${SKEWLINE_DOCS_DIR}/Doxyfile
    WORKING_DIRECTORY ${SKEWLINE_DOCS_DIR}
    COMMENT "API reference: ${SKEWLINE_DOCS_DIR}/html/index.html"
    VERBATIM)

# The reference as a user reads it, made again by its test into a folder of its own.
if(SKEWLINE_BUILD_TESTS)
    skewline_add_test(tst_reference tests/docs/tst_reference.cpp skewline)
    target_compile_definitions(tst_reference PRIVATE SKEWLINE_DOXYFILE="${SKEWLINE_DOCS_DIR}/Doxyfile"
        SKEWLINE_DOXYGEN="${DOXYGEN_EXECUTABLE}")
    set_tests_properties(tst_reference PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;XDG_RUNTIME_DIR=${PROJECT_BINARY_DIR}/tests/runtime")
endif()
