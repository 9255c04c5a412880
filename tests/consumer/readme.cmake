# SPDX-License-Identifier: MIT
# Runs the README's commands as they stand in it, each in a clean folder laid out as a clone:
# the batch recipe (its job lines as jobs.jsonl, run through GNU parallel) and the commands that
# make the README's pictures, which must make exactly the files they name.
#   cmake -DSKEWLINE_SOURCE_DIR=... -DSKEWLINE_BINARY_DIR=... -DTOOLS_DIR=... -DWORK=... -P readme.cmake
# The README's build folder, build/relwithdebinfo, stands for the build under test.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/ReadmeBlocks.cmake)
set(readme ${SKEWLINE_SOURCE_DIR}/README.md)

# Runs a README command line in `dir` through the shell, with the build's tools on the PATH.
function(run_command dir command)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env "PATH=${TOOLS_DIR}:$ENV{PATH}" bash -euo pipefail -c "${command}"
        WORKING_DIRECTORY ${dir} RESULT_VARIABLE rc ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "the README's command failed (${rc}) in ${dir}:\n${command}\n${err}")
    endif()
endfunction()

# Every file under `dir`, relative to it.
function(listing dir out)
    file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${dir} ${dir}/*)
    list(SORT files)
    set(${out} "${files}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK})

# The batch recipe: jobs.jsonl at the top of a clone, with the layout its job names.
set(clone ${WORK}/shards)
readme_block(${readme} "jobs" jobs)
file(WRITE ${clone}/jobs.jsonl "${jobs}")
file(COPY ${SKEWLINE_SOURCE_DIR}/demo/resources/Rpdemo.ui DESTINATION ${clone}/demo/resources)
readme_block(${readme} "shards" command)
run_command(${clone} "${command}")
file(STRINGS ${clone}/results.jsonl results)
list(LENGTH results count)
if(NOT count EQUAL 3 OR results MATCHES "\"error\"")
    message(FATAL_ERROR "the batch recipe gave ${count} results, not 3 done:\n${results}")
endif()
listing(${clone}/out made)
if(NOT made STREQUAL "labels/0001.png;pages/0001.png;statements/0001.pdf")
    message(FATAL_ERROR "the batch recipe made ${made}")
endif()

# The pictures: each command makes the one file it names, and no other.
foreach(picture wrapped-headers column-headers crosstab)
    set(clone ${WORK}/${picture})
    file(MAKE_DIRECTORY ${clone}/docs ${clone}/build)
    file(CREATE_LINK ${SKEWLINE_BINARY_DIR} ${clone}/build/relwithdebinfo SYMBOLIC)
    file(CREATE_LINK ${SKEWLINE_SOURCE_DIR}/examples ${clone}/examples SYMBOLIC)
    readme_block(${readme} "picture ${picture}" command)
    run_command(${clone} "${command}")
    listing(${clone}/docs made)
    if(NOT made STREQUAL "${picture}.png")
        message(FATAL_ERROR "the README's command for docs/${picture}.png made ${made}:\n${command}")
    endif()
endforeach()
