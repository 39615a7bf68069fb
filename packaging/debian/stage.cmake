# CPack runs this on the staged tree before it makes the .deb. Debian wants
# the manual pages and the changelog compressed by "gzip -9n" (best
# compression, no name and no time, so every build gives the same bytes), its
# copyright file beside the changelog, lintian's overrides, both programs
# stripped of what they do not need, and the dependencies dpkg-shlibdeps
# finds. These are Debian's own forms: "cmake --install" keeps the plain
# pages, which man reads as well.

set(root "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
set(doc "${root}/share/doc/${CPACK_PACKAGE_NAME}")
# Whatever the umask of the person who builds the package.
set(file_mode OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
set(dir_mode OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
  WORLD_READ WORLD_EXECUTE)

function(gzip_into source target)
  execute_process(COMMAND gzip -9n -c "${source}" OUTPUT_FILE "${target}"
    RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip ${source}: ${failed}")
  endif()
  file(CHMOD "${target}" PERMISSIONS ${file_mode})
endfunction()

file(GLOB_RECURSE pages "${root}/share/man/*.[1-9]")
if(NOT pages)
  message(FATAL_ERROR "no manual page under ${root}/share/man")
endif()
foreach(page IN LISTS pages)
  gzip_into("${page}" "${page}.gz")
  file(REMOVE "${page}")
endforeach()

file(MAKE_DIRECTORY "${doc}")
file(CHMOD "${root}/share/doc" "${doc}" PERMISSIONS ${dir_mode})
gzip_into("${CMAKE_CURRENT_LIST_DIR}/changelog" "${doc}/changelog.gz")
file(COPY_FILE "${CMAKE_CURRENT_LIST_DIR}/copyright" "${doc}/copyright")
file(CHMOD "${doc}/copyright" PERMISSIONS ${file_mode})

# What lintian would take for English misspelt: French words.
set(overrides "${root}/share/lintian/overrides")
file(MAKE_DIRECTORY "${overrides}")
file(CHMOD "${root}/share/lintian" "${overrides}" PERMISSIONS ${dir_mode})
file(COPY_FILE "${CMAKE_CURRENT_LIST_DIR}/lintian-overrides" "${overrides}/${CPACK_PACKAGE_NAME}")
file(CHMOD "${overrides}/${CPACK_PACKAGE_NAME}" PERMISSIONS ${file_mode})

# Stripped as Debian's dh_strip does, which also takes away the compilers'
# version notes (.comment) that CPack's plain strip leaves.
set(programs "${root}/bin/${CPACK_PACKAGE_NAME}" "${root}/bin/${CPACK_PACKAGE_NAME}-view")
foreach(program IN LISTS programs)
  execute_process(COMMAND "${CPACK_SUNPATH_STRIP}" --remove-section=.comment --remove-section=.note
    --strip-unneeded "${program}" RESULT_VARIABLE failed ERROR_VARIABLE why)
  if(failed)
    message(FATAL_ERROR "${CPACK_SUNPATH_STRIP} ${program}: ${why}")
  endif()
endforeach()

# The package's dependencies: dpkg-shlibdeps on both programs, for the
# architecture they are built for. In a cross build it finds that architecture's
# C library where the cross compiler has it, whose package names itself with
# its architecture ("libc6:arm64"): within a package of that architecture,
# the plain name.
set(work "${CPACK_TOPLEVEL_DIRECTORY}/shlibdeps")
file(REMOVE_RECURSE "${work}")
file(MAKE_DIRECTORY "${work}/debian")
file(TOUCH "${work}/debian/control")
set(arch "${CPACK_DEBIAN_PACKAGE_ARCHITECTURE}")
set(search "")
if(CPACK_SUNPATH_LIBRARY_DIR)
  set(search "-l${CPACK_SUNPATH_LIBRARY_DIR}")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" -E env "DEB_HOST_ARCH=${arch}" LC_ALL=C
  dpkg-shlibdeps ${search} -O ${programs}
  WORKING_DIRECTORY "${work}" OUTPUT_VARIABLE shlibs ERROR_VARIABLE why RESULT_VARIABLE failed)
file(REMOVE_RECURSE "${work}")
if(failed OR NOT shlibs MATCHES "shlibs:Depends=([^\n]+)")
  message(FATAL_ERROR "dpkg-shlibdeps found no dependency of ${programs} (${arch}): ${why}")
endif()
string(REGEX REPLACE ":${arch}([ ,]|$)" "\\1" CPACK_DEBIAN_PACKAGE_DEPENDS "${CMAKE_MATCH_1}")
