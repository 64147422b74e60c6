# Run by cpack after each generator: writes the paths of the packages that it made, one a line, to
# package-GENERATOR.txt beside them, so that whoever tests the packages takes their names from the build.
set(listing "")
foreach(file IN LISTS CPACK_PACKAGE_FILES)
  get_filename_component(name "${file}" NAME)
  string(APPEND listing "${CPACK_PACKAGE_DIRECTORY}/${name}\n")
endforeach()
file(WRITE "${CPACK_PACKAGE_DIRECTORY}/package-${CPACK_GENERATOR}.txt" "${listing}")
