# SPDX-License-Identifier: MIT
# Configures, builds and runs a consumer project against this build of Skewline.
#   cmake -DMODE=installed|subdirectory -DSKEWLINE_SOURCE_DIR=... -DSKEWLINE_BINARY_DIR=... -DWORK=...
#         -DCXX=... -DGENERATOR=... [-DDESIGNER_DIR=plugin folder under the prefix] -P run.cmake
# "installed" installs the build into a fresh prefix first and finds it with find_package;
# "subdirectory" adds the source tree, with Qt Test, Qt Svg and Google Benchmark out of reach.
cmake_minimum_required(VERSION 3.25)

function(run)
    execute_process(COMMAND ${ARGV} RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        list(JOIN ARGV " " line)
        message(FATAL_ERROR "failed (${rc}): ${line}")
    endif()
endfunction()

file(REMOVE_RECURSE ${WORK})
set(configure ${CMAKE_COMMAND} -S ${CMAKE_CURRENT_LIST_DIR}/${MODE} -B ${WORK}/build -G ${GENERATOR}
    -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_BUILD_TYPE=Release)
if(MODE STREQUAL "installed")
    run(${CMAKE_COMMAND} --install ${SKEWLINE_BINARY_DIR} --prefix ${WORK}/prefix)
    if(DESIGNER_DIR AND NOT EXISTS ${WORK}/prefix/${DESIGNER_DIR}/libskewline_designer.so)
        message(FATAL_ERROR "the install holds no Qt Designer plugin where Qt's are: ${DESIGNER_DIR}")
    endif()
    run(${configure} -DCMAKE_PREFIX_PATH=${WORK}/prefix -DSKEWLINE_SOURCE_DIR=${SKEWLINE_SOURCE_DIR})
elseif(MODE STREQUAL "subdirectory")
    run(${configure} -DSKEWLINE_SOURCE_DIR=${SKEWLINE_SOURCE_DIR}
        -DCMAKE_DISABLE_FIND_PACKAGE_Qt6Test=ON -DCMAKE_DISABLE_FIND_PACKAGE_Qt6Svg=ON
        -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON)
else()
    message(FATAL_ERROR "MODE must be installed or subdirectory")
endif()
run(${CMAKE_COMMAND} --build ${WORK}/build --parallel 2)
run(${WORK}/build/app)
run(${WORK}/build/macros)
# What a label costs a program: no stored-forms loader, and with it no OpenGL; no database.
foreach(program app macros)
    execute_process(COMMAND ldd ${WORK}/build/${program} OUTPUT_VARIABLE deps RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0 OR deps MATCHES "not found" OR NOT deps MATCHES "libskewline\\.so")
        message(FATAL_ERROR "ldd ${program} failed or left libraries unresolved:\n${deps}")
    endif()
    if(deps MATCHES "libQt6(UiTools|OpenGL|Sql)[A-Za-z]*\\.so|libsqlite3\\.so")
        message(FATAL_ERROR "${program} loads ${CMAKE_MATCH_0}, which a label does not need:\n${deps}")
    endif()
endforeach()
if(MODE STREQUAL "installed")
    run(${WORK}/build/forms)
endif()

# The README's own examples against the installed package, as they stand in it: its CMake lines in
# a project of their own, its main.cpp beside them; each program ends once its window is up
# (quit.cpp) and gives what it printed.
include(${CMAKE_CURRENT_LIST_DIR}/ReadmeBlocks.cmake)
function(readme_program name cmake_block source_block output_var)
    set(dir ${WORK}/readme-${name})
    readme_block(${SKEWLINE_SOURCE_DIR}/README.md "${cmake_block}" lines)
    readme_block(${SKEWLINE_SOURCE_DIR}/README.md "${source_block}" source)
    file(WRITE ${dir}/CMakeLists.txt "cmake_minimum_required(VERSION 3.25)\nproject(Readme LANGUAGES CXX)\n"
        "${lines}target_sources(app PRIVATE ${CMAKE_CURRENT_LIST_DIR}/quit.cpp)\n")
    file(WRITE ${dir}/main.cpp "${source}")
    file(COPY ${ARGN} DESTINATION ${dir})
    run(${CMAKE_COMMAND} -S ${dir} -B ${dir}/build -G ${GENERATOR} -DCMAKE_CXX_COMPILER=${CXX}
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH=${WORK}/prefix)
    run(${CMAKE_COMMAND} --build ${dir}/build --parallel 2)
    execute_process(COMMAND ${dir}/build/app WORKING_DIRECTORY ${dir} RESULT_VARIABLE rc OUTPUT_VARIABLE printed)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "the README's ${name} example exited with ${rc}:\n${printed}")
    endif()
    set(${output_var} "${printed}" PARENT_SCOPE)
endfunction()
if(MODE STREQUAL "installed")
    readme_program(package "package cmake" "package main.cpp" printed)
    set(layout ${SKEWLINE_SOURCE_DIR}/demo/resources/Main.ui)
    readme_program(uic "uic cmake" "uic main.cpp" printed ${layout})
    # What ConnectEvents reports: every handler Main.ui names that the README's form lacks, and
    # none that it has.
    readme_block(${SKEWLINE_SOURCE_DIR}/README.md "uic main.cpp" source)
    file(READ ${layout} ui)
    string(REGEX MATCHALL "<property name=\"On[A-Za-z]+\" stdset=\"0\"><string[^>]*>[A-Za-z0-9_]+</string>" events "${ui}")
    set(missing 0)
    foreach(event IN LISTS events)
        string(REGEX REPLACE ".*>([A-Za-z0-9_]+)</string>$" "\\1" handler "${event}")
        string(FIND "${source}" "void ${handler}(" slot)
        string(FIND "${printed}" "${handler}" reported)
        if(slot EQUAL -1 AND reported EQUAL -1)
            message(FATAL_ERROR "the README's uic example does not report the missing handler ${handler}:\n${printed}")
        elseif(NOT slot EQUAL -1 AND NOT reported EQUAL -1)
            message(FATAL_ERROR "the README's uic example reports ${handler}, which it has:\n${printed}")
        endif()
    endforeach()
    message(STATUS "The README's uic example printed:\n${printed}")
    # The job example's two files, as it says it wrote them.
    readme_program(job "package cmake" "job main.cpp" printed)
    foreach(file label.png out/pages/0001.pdf)
        file(SIZE ${WORK}/readme-job/${file} size)
        get_filename_component(name ${file} NAME)
        if(NOT printed MATCHES "${name}: 1 page, ${size} bytes\n")
            message(FATAL_ERROR "the README's job example wrote ${file} (${size} bytes) and printed:\n${printed}")
        endif()
    endforeach()
endif()
