# SPDX-License-Identifier: MIT
# Run-time modules: shared objects the libraries load only when a call needs them, from a folder of
# their own beside the library (skewline/modules/INTERFACE, in the build as where it is installed),
# so they are never in the system's library folder, where the loader's cache and the packaging
# rules would take them for shared libraries. Each one says which interface it was built for, and
# the library refuses one built for another. Raise the interface whenever a module's functions
# change what they take or give.
set(SKEWLINE_MODULE_INTERFACE 1)
set(SKEWLINE_INSTALL_MODULEDIR ${CMAKE_INSTALL_LIBDIR}/skewline/modules/${SKEWLINE_MODULE_INTERFACE})

# A module named `output_name`.so of the sources that follow, in the build's module folder beside
# the platform library and installed in the library folder's; the caller links what it needs.
function(skewline_add_module target output_name)
    add_library(${target} MODULE ${ARGN})
    # <Skewline/report/Modules.h> alone, without the platform's usage (the formats module keeps to C++17).
    target_include_directories(${target} PRIVATE ${SKEWLINE_STAGED_INCLUDEDIR})
    target_compile_definitions(${target} PRIVATE SKEWLINE_MODULE_INTERFACE=${SKEWLINE_MODULE_INTERFACE})
    target_link_libraries(${target} PRIVATE Qt6::Core)
    set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME ${output_name}
        LIBRARY_OUTPUT_DIRECTORY $<TARGET_FILE_DIR:skewline_platform>/skewline/modules/${SKEWLINE_MODULE_INTERFACE}
        # The libraries it links, three folders up; a module that the library loaded finds them
        # loaded already, but one that links a library the caller did not (the forms) needs the path.
        INSTALL_RPATH "$ORIGIN/../../..")
    install(TARGETS ${target} LIBRARY DESTINATION ${SKEWLINE_INSTALL_MODULEDIR})
endfunction()
