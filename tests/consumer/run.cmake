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
