# Files that name where the game is installed, written at install time so
# that they name the prefix of that install: the desktop entry (the game's
# absolute path, found whatever the PATH holds) and the game's manual (the
# data folder). `cmake --install --prefix P` writes P's paths; CPack, which
# installs into a staging folder of its own, writes the package's prefix.
#
# Set by the install rule (dist/CMakeLists.txt): POMPORO_SOURCE_DIST,
# POMPORO_PACKAGE_PREFIX, POMPORO_INSTALL_GAMEDIR, POMPORO_INSTALL_DATADIR,
# POMPORO_APP_ID, POMPORO_MIME_TYPE, POMPORO_VERSION, DATA_DIR, MAN_DIR and GZIP.
set(prefix "${CMAKE_INSTALL_PREFIX}")
if(prefix MATCHES "/_CPack_Packages/")
  set(prefix "${POMPORO_PACKAGE_PREFIX}")
endif()
set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")

set(POMPORO_GAME_PROGRAM "${prefix}/${POMPORO_INSTALL_GAMEDIR}/pomporo")
if(IS_ABSOLUTE "${POMPORO_INSTALL_DATADIR}")
  set(POMPORO_INSTALLED_DATA_DIR "${POMPORO_INSTALL_DATADIR}")
else()
  set(POMPORO_INSTALLED_DATA_DIR "${prefix}/${POMPORO_INSTALL_DATADIR}")
endif()

set(desktop "${root}/${DATA_DIR}/applications/${POMPORO_APP_ID}.desktop")
message(STATUS "Installing: ${desktop}")
configure_file("${POMPORO_SOURCE_DIST}/pomporo.desktop.in" "${desktop}" @ONLY)

set(page "${root}/${MAN_DIR}/man6/pomporo.6")
message(STATUS "Installing: ${page}.gz")
configure_file("${POMPORO_SOURCE_DIST}/man/pomporo.6" "${page}" @ONLY)
execute_process(COMMAND "${GZIP}" -9nf "${page}" RESULT_VARIABLE gzipped)
if(NOT gzipped EQUAL 0)
  message(FATAL_ERROR "gzip of ${page} failed")
endif()
