# SPDX-License-Identifier: MIT
# Public headers are included as <Skewline/...>, in this build as after an install. The build
# spells them so through a staging folder of links to the sources, made at configure time; the
# export headers are generated into it.
set(SKEWLINE_STAGED_INCLUDEDIR ${PROJECT_BINARY_DIR}/include)
set(SKEWLINE_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/Skewline)

# Links headers of the current source folder into the staging folder under Skewline/, keeping
# their paths relative to that folder (the platform's "graphics/Gdi.h" is <Skewline/graphics/Gdi.h>).
function(skewline_stage_headers)
    foreach(header IN LISTS ARGN)
        if(IS_ABSOLUTE ${header})
            continue()
        endif()
        set(staged ${SKEWLINE_STAGED_INCLUDEDIR}/Skewline/${header})
        get_filename_component(folder ${staged} DIRECTORY)
        file(MAKE_DIRECTORY ${folder})
        file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/${header} ${staged} SYMBOLIC COPY_ON_ERROR)
    endforeach()
endfunction()

# Stages headers and installs them where <Skewline/...> finds them; absolute paths are generated
# headers already in the staging folder's Skewline/.
function(skewline_install_headers)
    skewline_stage_headers(${ARGN})
    foreach(header IN LISTS ARGN)
        if(IS_ABSOLUTE ${header})
            install(FILES ${header} DESTINATION ${SKEWLINE_INSTALL_INCLUDEDIR})
        else()
            get_filename_component(folder ${header} DIRECTORY)
            install(FILES ${header} DESTINATION ${SKEWLINE_INSTALL_INCLUDEDIR}/${folder})
            # What the API reference is made from.
            set_property(GLOBAL APPEND PROPERTY SKEWLINE_PUBLIC_HEADERS ${SKEWLINE_STAGED_INCLUDEDIR}/Skewline/${header})
        endif()
    endforeach()
endfunction()

# What a library's users need of it: C++20 and the folder <Skewline/...> is found in.
function(skewline_library_usage target)
    target_compile_features(${target} PUBLIC cxx_std_20)
    target_include_directories(${target} PUBLIC
        $<BUILD_INTERFACE:${SKEWLINE_STAGED_INCLUDEDIR}> $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
endfunction()
