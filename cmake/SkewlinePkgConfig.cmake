# SPDX-License-Identifier: MIT
# pkg-config files for builds that do not use CMake (qmake's PKGCONFIG, Meson's dependency()):
# skewline.pc is Skewline::skewline, and each public library has one of its own. Each brings the
# Qt modules its headers include. (Qt's headers refuse code compiled as a position-independent
# executable, GCC's default on Debian; the flag that fixes it, -fPIC, is not pkg-config's to give:
# qmake adds it itself, and a Meson project names it, as README.md shows.)
# Each is written as it is installed, for the prefix it is installed into (cmake --install --prefix).
function(skewline_pkgconfig file name description requires libs)
    set(generated ${PROJECT_BINARY_DIR}/pkgconfig/${file}.pc)
    install(CODE "
        set(CMAKE_INSTALL_LIBDIR \"${CMAKE_INSTALL_LIBDIR}\")
        set(CMAKE_INSTALL_INCLUDEDIR \"${CMAKE_INSTALL_INCLUDEDIR}\")
        set(PROJECT_VERSION \"${PROJECT_VERSION}\")
        set(pc_name \"${name}\")
        set(pc_description \"${description}\")
        set(pc_requires \"${requires}\")
        set(pc_libs \"${libs}\")
        configure_file(\"${PROJECT_SOURCE_DIR}/cmake/skewline.pc.in\" \"${generated}\" @ONLY)")
    install(FILES ${generated} DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endfunction()

skewline_pkgconfig(skewline-platform "Skewline platform"
    "Graphics, controls and the report engine of Skewline, over Qt Widgets" "Qt6Widgets" "-lskewline-platform")
skewline_pkgconfig(skewline-print "Skewline print"
    "Printing Skewline reports on paper, print dialogs and the preview, over Qt Print Support"
    "skewline-platform = ${PROJECT_VERSION}, Qt6PrintSupport" "-lskewline-print")
skewline_pkgconfig(skewline-forms "Skewline forms"
    "Stored Skewline layouts and forms, over Qt UiTools" "skewline-platform = ${PROJECT_VERSION}, Qt6UiTools"
    "-lskewline-forms")
skewline_pkgconfig(skewline "Skewline"
    "A Qt 6 report label that prints its caption rotated, with its report engine"
    "skewline-platform = ${PROJECT_VERSION}, skewline-print = ${PROJECT_VERSION}" "-lskewline")
