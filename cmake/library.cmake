# Where cmake/install.cmake puts the library, known before the targets below name their
# installed include folder. The Debian packages (TALVO_DEBIAN_FILES) put the libraries,
# pkg-config and CMake files in the multiarch folder (lib/x86_64-linux-gnu), where Debian's own
# are and where a cross build's pkg-config looks; the tarball keeps lib/.
if(NOT WIN32)
  option(TALVO_DEBIAN_FILES "Install the files a Debian package holds (cmake/install.cmake)" ON)
  if(TALVO_DEBIAN_FILES AND CMAKE_LIBRARY_ARCHITECTURE)
    set(CMAKE_INSTALL_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE} CACHE PATH
      "Object code libraries: the Debian packages' multiarch folder" FORCE)
  endif()
endif()
include(GNUInstallDirs)

# The library for other programs, built from the same sources as the program's core: a static
# libtalvo.a and a shared libtalvo.so.1 (talvo.dll with its import library libtalvo.dll.a on
# Windows). Only the functions of talvo.h are visible from the shared one; nothing of the core's
# C++ is part of its ABI. cmake/install.cmake installs both with the header, a pkg-config file
# and the CMake package `talvo` (targets talvo::talvo, the shared one, and talvo::talvo_static).
add_library(talvo_objects OBJECT ${TALVO_CORE_SOURCES})
target_include_directories(talvo_objects PRIVATE src ${CMAKE_CURRENT_BINARY_DIR}/include
  ${CMAKE_CURRENT_BINARY_DIR}/generated)
add_dependencies(talvo_objects talvo_console_tables)
target_link_libraries(talvo_objects PRIVATE talvo_warnings)
set_target_properties(talvo_objects PROPERTIES POSITION_INDEPENDENT_CODE ON
  CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
if(WIN32)
  target_compile_definitions(talvo_objects PRIVATE TALVO_BUILDING_DLL)
endif()

set(TALVO_LIBRARY_INCLUDES
  $<BUILD_INTERFACE:${CMAKE_CURRENT_SOURCE_DIR}/src/api>
  $<BUILD_INTERFACE:${CMAKE_CURRENT_BINARY_DIR}/include>
  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)

add_library(talvo_shared SHARED $<TARGET_OBJECTS:talvo_objects>)
target_include_directories(talvo_shared INTERFACE ${TALVO_LIBRARY_INCLUDES})
set_target_properties(talvo_shared PROPERTIES OUTPUT_NAME talvo EXPORT_NAME talvo
  VERSION ${PROJECT_VERSION} SOVERSION 1)
if(WIN32)
  # A DLL that needs no libgcc or libstdc++ DLL beside it, as talvo.exe needs none.
  target_link_options(talvo_shared PRIVATE -static -static-libgcc -static-libstdc++)
  set_target_properties(talvo_shared PROPERTIES PREFIX "" IMPORT_PREFIX lib)
else()
  # Nothing but the functions of talvo.h: the C++ runtime's symbols stay inside.
  target_link_options(talvo_shared PRIVATE -Wl,--exclude-libs,ALL
    -Wl,--version-script=${CMAKE_CURRENT_SOURCE_DIR}/cmake/talvo.map)
  # Every symbol bound at load and the relocations then read-only, as the program's.
  target_link_options(talvo_shared PRIVATE LINKER:-z,relro,-z,now)
  # Every symbol resolved within: not under the sanitizers and libFuzzer, whose run-time
  # libraries the program that loads the library brings.
  if(NOT (TALVO_SANITIZE OR TALVO_THREAD_SANITIZE OR TALVO_FUZZ))
    target_link_options(talvo_shared PRIVATE -Wl,--no-undefined)
  endif()
  set_property(TARGET talvo_shared APPEND PROPERTY LINK_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/cmake/talvo.map)
endif()

add_library(talvo_static STATIC $<TARGET_OBJECTS:talvo_objects>)
target_include_directories(talvo_static INTERFACE ${TALVO_LIBRARY_INCLUDES})
set_target_properties(talvo_static PROPERTIES OUTPUT_NAME talvo EXPORT_NAME talvo_static)
if(WIN32)
  # The archive and the import library must not share a name.
  set_target_properties(talvo_static PROPERTIES OUTPUT_NAME talvo_static)
endif()
# A C program that links the static library links the C++ run-time library and the threads
# library with it (winpthread on Windows).
target_link_libraries(talvo_static INTERFACE stdc++ m pthread)
set(TALVO_PC_THREADS -lpthread)
