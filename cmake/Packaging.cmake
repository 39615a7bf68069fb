# "cmake --build build --target package" makes the package a person
# installs. On Linux it is a .deb named as Debian names them,
# sunpath_VERSION_ARCH.deb; for Windows, sunpath-VERSION-windows-x86_64.zip.
#
# The settings every package shares come first, then one block for each
# system's own package, chosen by the system the build is for (so a cross
# build for Windows takes its own block, never the Debian one).

set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "The sunpath developers <sunpath@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_STRIP_FILES ON)
# Read by cpack as it starts (packaging/package-time.cmake): the date every
# file of the package carries, and the refusal to package without the viewer.
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/packaging/package-time.cmake)
set(CPACK_SUNPATH_SOURCE_DIR ${PROJECT_SOURCE_DIR})
# A umask of 002 would otherwise make the package's directories group-writable.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE
  GROUP_READ GROUP_EXECUTE
  WORLD_READ WORLD_EXECUTE)

if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  set(debian ${PROJECT_SOURCE_DIR}/packaging/debian)
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  # Read here rather than named as CPACK_PACKAGE_DESCRIPTION_FILE, which CPack
  # escapes as XML (an apostrophe would reach the package as "&apos;").
  file(READ ${debian}/description CPACK_DEBIAN_PACKAGE_DESCRIPTION)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${debian}/description)
  set(CPACK_DEBIAN_PACKAGE_SECTION science)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # The architecture is the one the program is built for, which is not the
  # build machine's in a cross build.
  if(CMAKE_CROSSCOMPILING)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -dumpmachine
      OUTPUT_VARIABLE triplet OUTPUT_STRIP_TRAILING_WHITESPACE)
    execute_process(COMMAND dpkg-architecture -t ${triplet} -qDEB_HOST_ARCH
      OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE OUTPUT_STRIP_TRAILING_WHITESPACE
      ERROR_QUIET)
    if(NOT CPACK_DEBIAN_PACKAGE_ARCHITECTURE)
      message(WARNING "dpkg-architecture (dpkg-dev) knows no Debian architecture for ${triplet}: "
        "the package cannot be made")
    endif()
    # Where dpkg-shlibdeps finds that architecture's C library.
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libc.so.6
      OUTPUT_VARIABLE libc OUTPUT_STRIP_TRAILING_WHITESPACE)
    get_filename_component(CPACK_SUNPATH_LIBRARY_DIR "${libc}" DIRECTORY)
  else()
    execute_process(COMMAND dpkg --print-architecture
      OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE OUTPUT_STRIP_TRAILING_WHITESPACE
      ERROR_QUIET)
  endif()
  # The dependencies come from dpkg-shlibdeps, run for that architecture on
  # both staged programs by stage.cmake, which also strips what Debian
  # strips. sunpath-view is a program like sunpath: no runtime besides.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
  set(CPACK_SUNPATH_STRIP ${CMAKE_STRIP})
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  # Debian's own files and the compressed manual pages are added to the
  # staged tree only, so that "cmake --install" still lays out plain pages.
  set(CPACK_PRE_BUILD_SCRIPTS ${debian}/stage.cmake)
  set(CPACK_POST_BUILD_SCRIPTS ${debian}/finish.cmake)
elseif(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME "${PROJECT_NAME}-${PROJECT_VERSION}-windows-x86_64")
  # Unpacked, the files stand in one folder named as the zip.
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
endif()

include(CPack)
