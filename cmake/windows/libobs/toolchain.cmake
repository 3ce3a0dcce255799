# The toolchain of the libobs cross-build (scripts/build-libobs-windows):
# the project's mingw-w64 toolchain, with the folder the script installs
# ffmpeg and jansson into searched as well (MIRAVO_LIBOBS_DEPS, from the
# environment so that CMake's try-compiles see it too), and Windows' own
# DLL names (obs.dll, not libobs.dll: OBS's modules import that name).
include(${CMAKE_CURRENT_LIST_DIR}/../mingw-w64-x86_64.cmake)
if(DEFINED ENV{MIRAVO_LIBOBS_DEPS})
  list(APPEND CMAKE_FIND_ROOT_PATH $ENV{MIRAVO_LIBOBS_DEPS})
endif()
set(CMAKE_USER_MAKE_RULES_OVERRIDE ${CMAKE_CURRENT_LIST_DIR}/dll-names.cmake)
