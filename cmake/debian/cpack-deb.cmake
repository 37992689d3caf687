# Read by CPack for each package it makes (CPACK_PROJECT_CONFIG_FILE). The .debs are one a
# component, each with a description of its own that starts with its own summary line: the
# project's one summary, which CPack would put above each of them, is left to the archives.
if(CPACK_GENERATOR STREQUAL "DEB")
  unset(CPACK_PACKAGE_DESCRIPTION_SUMMARY)
endif()
