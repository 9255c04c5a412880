# SPDX-License-Identifier: MIT
# skewline-render's man page, made from its --help and --version by help2man, so that it says what
# the tool does (help2man-input.sh words the usage forms as help2man reads a synopsis). Without help2man there is no man page.
find_program(SKEWLINE_HELP2MAN help2man)
if(NOT SKEWLINE_HELP2MAN)
    message(STATUS "help2man not found: no man page for skewline-render")
    return()
endif()
set(skewline_man ${PROJECT_BINARY_DIR}/man/skewline-render.1)
add_custom_command(OUTPUT ${skewline_man}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
    COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen SKEWLINE_RENDER=$<TARGET_FILE:skewline-render>
        ${SKEWLINE_HELP2MAN} --no-info --section=1 --source=Skewline
        "--name=paint rotated labels and print report layouts into PDF, PNG and SVG files"
        --include=${PROJECT_SOURCE_DIR}/cmake/skewline-render.h2m
        --output=${skewline_man} ${PROJECT_SOURCE_DIR}/cmake/help2man-input.sh
    DEPENDS skewline-render ${PROJECT_SOURCE_DIR}/cmake/skewline-render.h2m ${PROJECT_SOURCE_DIR}/cmake/help2man-input.sh
    COMMENT "skewline-render's man page"
    VERBATIM)
add_custom_target(skewline_render_man ALL DEPENDS ${skewline_man})
install(FILES ${skewline_man} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
