# Read by cpack before it makes each package ("cmake --build build --target
# package"), so that it acts on the tree as it is then, not as it was
# configured.

# The Debian package holds sunpath-view, or is not made: without the viewer's
# npm packages the install would leave it out (and says so only in passing).
if(CPACK_GENERATOR STREQUAL "DEB" AND
   NOT EXISTS "${CPACK_SUNPATH_SOURCE_DIR}/viewer/node_modules/x_ite/dist/x_ite.min.js")
  message(FATAL_ERROR "The package would lack sunpath-view: the viewer's npm packages are "
    "missing. Run 'npm ci' in ${CPACK_SUNPATH_SOURCE_DIR}/viewer (or "
    "'sh scripts/prerequisites.sh test'), then make the package again.")
endif()
