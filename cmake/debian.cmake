# The Debian packages, built by `cpack` in a tree configured with RECIO_PACKAGING (the package
# preset): recio (the programs, their gzipped manual pages and the conventions page), with
# BUILD_SHARED_LIBS the runtime library package named after the soname (librecio0.1: the shared
# library), with RECIO_PYTHON python3-recio (the Python package), and librecio-dev (headers, the
# library's link name or static archive, CMake package, recio.pc). Each carries a copyright file
# in the machine-readable format, a gzipped changelog.Debian in /usr/share/doc/<package>/ and its
# lintian overrides.

# The Maintainer field names whoever builds the packages, so there is no default: an invented
# address would be a false contact, and lintian rejects addresses on localhost.
set(RECIO_PACKAGE_MAINTAINER "" CACHE STRING
    "Maintainer of the Debian packages, \"Name <address>\" (required with RECIO_PACKAGING)")
if(NOT RECIO_PACKAGE_MAINTAINER MATCHES "^[^<>@]*[^<>@ ] <[^<>@ ]+@[^<>@ ]+\\.[^<>@ ]+>$")
  message(FATAL_ERROR "RECIO_PACKAGING needs the packages' maintainer as \"Name <address>\": "
                      "-DRECIO_PACKAGE_MAINTAINER=... or, with the package preset, the "
                      "environment variable RECIO_PACKAGE_MAINTAINER (got \"${RECIO_PACKAGE_MAINTAINER}\")")
endif()
if(RECIO_PACKAGE_MAINTAINER MATCHES "@localhost")
  message(FATAL_ERROR "RECIO_PACKAGE_MAINTAINER is on localhost: give an address that reaches you")
endif()
find_program(RECIO_GZIP gzip REQUIRED)
find_program(RECIO_DPKG_SHLIBDEPS dpkg-shlibdeps REQUIRED)
mark_as_advanced(RECIO_GZIP RECIO_DPKG_SHLIBDEPS)

set(recio_programs_package recio)
set(recio_dev_package librecio-dev)
set(recio_components programs development)
set(recio_packages ${recio_programs_package} ${recio_dev_package})
if(TARGET recio_shared)
  # Named after the soname, librecio.so.<soversion>, as Debian names library packages.
  get_target_property(recio_soversion recio_shared SOVERSION)
  set(recio_runtime_package librecio${recio_soversion})
  list(APPEND recio_components runtime)
  list(APPEND recio_packages ${recio_runtime_package})
endif()
if(TARGET recio_python)
  set(recio_python_package python3-recio)
  list(APPEND recio_components python)
  list(APPEND recio_packages ${recio_python_package})
endif()
# The Debian revision of this packaging of the upstream version.
set(recio_debian_revision 1)
set(RECIO_PACKAGE_VERSION "${PROJECT_VERSION}-${recio_debian_revision}")
# The date of the changelog entry: the release's, not the build's, so that a rebuild is the same.
set(RECIO_RELEASE_DATE "Sun, 20 Dec 2026 12:00:00 +0000")

set(recio_debian_dir ${PROJECT_BINARY_DIR}/debian)
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/copyright.in ${recio_debian_dir}/copyright @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in ${recio_debian_dir}/changelog.Debian
               @ONLY)

# gzip -9n: the best compression, no name or time stamp in the header, as Debian asks.
set(recio_gzipped)
foreach(source ${PROJECT_SOURCE_DIR}/docs/mkbnd.1 ${PROJECT_SOURCE_DIR}/docs/rsum.1
               ${recio_debian_dir}/changelog.Debian)
  get_filename_component(name ${source} NAME)
  set(copy ${recio_debian_dir}/gz/${name})
  add_custom_command(OUTPUT ${copy}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${copy}
    COMMAND ${RECIO_GZIP} -9nf ${copy}
    DEPENDS ${source}
    VERBATIM)
  list(APPEND recio_gzipped ${copy}.gz)
endforeach()
add_custom_target(recio_debian_files ALL DEPENDS ${recio_gzipped})

install(FILES ${recio_debian_dir}/gz/mkbnd.1.gz ${recio_debian_dir}/gz/rsum.1.gz
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT programs)
foreach(component package IN ZIP_LISTS recio_components recio_packages)
  install(FILES ${recio_debian_dir}/copyright ${recio_debian_dir}/gz/changelog.Debian.gz
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${component})
  set(override_files ${CMAKE_CURRENT_LIST_DIR}/debian/lintian-overrides.in)
  if(component STREQUAL runtime)
    list(APPEND override_files ${CMAKE_CURRENT_LIST_DIR}/debian/lintian-overrides-runtime.in)
  endif()
  if(component STREQUAL runtime OR component STREQUAL programs)
    list(APPEND override_files ${CMAKE_CURRENT_LIST_DIR}/debian/lintian-overrides-binaries.in)
  endif()
  set(overrides "")
  foreach(file ${override_files})
    file(READ ${file} text)
    string(APPEND overrides "${text}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
  endforeach()
  file(CONFIGURE OUTPUT ${recio_debian_dir}/${package}/lintian-overrides CONTENT "${overrides}"
       @ONLY)
  install(FILES ${recio_debian_dir}/${package}/lintian-overrides
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME ${package}
    COMPONENT ${component})
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${recio_components})
set(CPACK_PACKAGE_NAME recio)
set(CPACK_PACKAGE_VENDOR "the recio developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${recio_debian_revision})
set(CPACK_DEBIAN_PACKAGE_SOURCE recio)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${RECIO_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Strips the programs and the shared library; a static library keeps its symbols.
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PROGRAMS_PACKAGE_NAME ${recio_programs_package})
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PROGRAMS_DESCRIPTION "filters for radial wave-function tables
mkbnd turns a table of (radius, value) pairs into a bound-state file for
TAVRIX: the values divided by the radius, resampled on a fixed grid of 627
radii with an exponential tail beyond the table. rsum reports the volume
integral and the rms radius of each data set and writes a plot table.
Both read free-form numbers, correctly rounded, and write every real with
the shortest digits that read back to the same value.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME ${recio_dev_package})
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(recio_library_description "recio reads and writes numbered-unit text records: list input with correctly
rounded conversion of every decimal number, list output with the shortest
digits that read back to the same value, formatted output under fixed-field
layouts, and a fixed way of stopping and of reporting a failed statement.")
set(recio_linked "static library")
if(TARGET recio_shared)
  set(recio_linked "link to the shared library")
endif()
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION "record I/O library of mkbnd and rsum (development files)
${recio_library_description}
This package holds the C++ headers, the ${recio_linked},
the CMake package (find_package(recio)) and the pkg-config file (recio.pc).")
if(TARGET recio_shared)
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME ${recio_runtime_package})
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
  set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "record I/O library of mkbnd and rsum
${recio_library_description}
This package holds the shared library.")
  # The shlibs file, through which dpkg-shlibdeps makes other packages depend on this one.
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
  # dpkg runs ldconfig once the library is unpacked or removed.
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_LIST_DIR}/debian/triggers)
  # The link name and the headers belong to the library of the same build.
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS
      "${recio_runtime_package} (= ${RECIO_PACKAGE_VERSION})")
endif()
if(TARGET recio_python)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME ${recio_python_package})
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
  # The module is built for one interpreter version (recio_python_version, from python/), and
  # reaches numpy's arrays through numpy's binary interface, whose virtual package Debian names
  # in numpy's versions file.
  string(REGEX REPLACE "^([0-9]+)\\.([0-9]+)$" "\\1;\\2" recio_python_parts ${recio_python_version})
  list(GET recio_python_parts 0 recio_python_major)
  list(GET recio_python_parts 1 recio_python_minor)
  math(EXPR recio_python_next "${recio_python_minor} + 1")
  set(recio_python_depends
      "python3 (>= ${recio_python_version}~), python3 (<< ${recio_python_major}.${recio_python_next}), python3-numpy")
  set(recio_numpy_versions /usr/share/numpy3/versions)
  if(EXISTS ${recio_numpy_versions})
    file(STRINGS ${recio_numpy_versions} recio_numpy_abi REGEX "^abi [0-9]+$")
    string(REPLACE "abi " "" recio_numpy_abi "${recio_numpy_abi}")
    if(recio_numpy_abi)
      string(APPEND recio_python_depends ", python3-numpy-abi${recio_numpy_abi}")
    endif()
  endif()
  set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "${recio_python_depends}")
  set(CPACK_DEBIAN_PYTHON_DESCRIPTION "Python package for the tables of mkbnd and rsum
recio reads tables of numbers in list-input syntax (D and letterless
exponents, repeat counts, null values) into numpy arrays, each value
correctly rounded, and writes arrays back in the shortest exact form or
under fixed-field layouts. It reads mkbnd's bound-state files and rsum's
plot tables.")
endif()
include(CPack)
