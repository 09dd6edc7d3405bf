# Installation and packaging: the two programs, their manual pages, the recio headers and library
# (static, or shared with BUILD_SHARED_LIBS), a CMake package (find_package(recio)) and a
# pkg-config file (recio.pc), and with RECIO_PACKAGING the Debian packages built by CPack
# (debian.cmake). Included at the end of the top-level CMakeLists.txt.
if(RECIO_PACKAGING AND NOT CMAKE_INSTALL_PREFIX MATCHES "^/usr/?$")
  # GNUInstallDirs gives the multiarch library directory (lib/<triplet>) only under /usr.
  message(FATAL_ERROR "RECIO_PACKAGING needs CMAKE_INSTALL_PREFIX=/usr (the package preset sets it)")
endif()
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(RECIO_INSTALL_CMAKEDIR "${CMAKE_INSTALL_LIBDIR}/cmake/recio"
    CACHE STRING "Where the recio CMake package files are installed, relative to the prefix")
mark_as_advanced(RECIO_INSTALL_CMAKEDIR)

# The library users link: the shared one when it is built, else the static one.
set(recio_user_library recio)
if(TARGET recio_shared)
  set(recio_user_library recio_shared)
endif()

install(TARGETS mkbnd rsum
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT programs)

install(TARGETS ${recio_user_library} EXPORT recioTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime
    NAMELINK_COMPONENT development
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

install(DIRECTORY ${PROJECT_SOURCE_DIR}/recio/include/recio
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development
  FILES_MATCHING PATTERN "*.hpp" PATTERN "*.h")

# The packages carry gzipped pages and the licence in their copyright files instead.
if(NOT RECIO_PACKAGING)
  install(FILES ${PROJECT_SOURCE_DIR}/docs/mkbnd.1 ${PROJECT_SOURCE_DIR}/docs/rsum.1
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT programs)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR}
    COMPONENT programs)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/docs/record-conventions.md
  DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT programs)

# CMake package.
install(EXPORT recioTargets
  NAMESPACE recio::
  DESTINATION ${RECIO_INSTALL_CMAKEDIR}
  COMPONENT development)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/recioConfig.cmake.in
  ${PROJECT_BINARY_DIR}/recioConfig.cmake
  INSTALL_DESTINATION ${RECIO_INSTALL_CMAKEDIR})
# Before 1.0 a minor release may change the interface.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/recioConfigVersion.cmake
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/recioConfig.cmake ${PROJECT_BINARY_DIR}/recioConfigVersion.cmake
  DESTINATION ${RECIO_INSTALL_CMAKEDIR} COMPONENT development)

# pkg-config. The directories are relative to the prefix that the .pc file is found under, so a
# tree installed with `cmake --install --prefix` elsewhere still resolves.
file(RELATIVE_PATH recio_pc_to_prefix
     "/prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/prefix")
string(REGEX REPLACE "/$" "" recio_pc_to_prefix "${recio_pc_to_prefix}")
set(RECIO_PC_INCLUDEDIR "${CMAKE_INSTALL_INCLUDEDIR}")
set(RECIO_PC_LIBDIR "${CMAKE_INSTALL_LIBDIR}")
# A program in C that links the static library needs the C++ run-time: without a shared library
# that brings it along, `pkg-config --libs` names it too, not only `--static`.
if(BUILD_SHARED_LIBS)
  set(RECIO_PC_RUNTIME_LIBS "")
else()
  set(RECIO_PC_RUNTIME_LIBS " -lstdc++ -lm")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/recio.pc.in ${PROJECT_BINARY_DIR}/recio.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/recio.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)

if(RECIO_PACKAGING)
  include(${CMAKE_CURRENT_LIST_DIR}/debian.cmake)
endif()

# Optional: `cmake --build <dir> --target plots` draws the example plot into the build tree.
include(${PROJECT_SOURCE_DIR}/docs/plot/plots.cmake)
