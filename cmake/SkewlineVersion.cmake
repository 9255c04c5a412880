# SPDX-License-Identifier: MIT
# <Skewline/Version.h>: the project's version as macros, generated into the staging folder and
# installed with the other headers.
configure_file(${PROJECT_SOURCE_DIR}/cmake/Version.h.in ${SKEWLINE_STAGED_INCLUDEDIR}/Skewline/Version.h @ONLY)
install(FILES ${SKEWLINE_STAGED_INCLUDEDIR}/Skewline/Version.h DESTINATION ${SKEWLINE_INSTALL_INCLUDEDIR})
set_property(GLOBAL APPEND PROPERTY SKEWLINE_PUBLIC_HEADERS ${SKEWLINE_STAGED_INCLUDEDIR}/Skewline/Version.h)
