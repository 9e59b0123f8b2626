# Where an install puts the game (GNUInstallDirs), and what the programs are
# told about it. The game goes to games/ and its Data.bin to
# share/games/pomporo/, as Debian lays out games; the tools go to bin/.
include(GNUInstallDirs)

set(POMPORO_VERSION "1.01" CACHE STRING "The game's version (pomporo --version, the package)")
set(POMPORO_INSTALL_GAMEDIR "games" CACHE STRING "Where the game program is installed, under the prefix")
set(POMPORO_INSTALL_DATADIR "${CMAKE_INSTALL_DATADIR}/games/pomporo" CACHE STRING
    "Where Data.bin is installed, under the prefix")
# The desktop's name for the game: the desktop entry, the AppStream component
# and the MIME package are named after it.
set(POMPORO_APP_ID "io.github.pomporo.Pomporo" CACHE STRING "Reverse-DNS id of the game on the desktop")
set(POMPORO_HOMEPAGE "https://pomporo.github.io/" CACHE STRING "The game's web page")
set(POMPORO_SCREENSHOT_URL "${POMPORO_HOMEPAGE}screenshots/" CACHE STRING
    "Where the screenshots the build takes are published (the metainfo's image URLs)")

# The .deb's prefix (Debian's games live in /usr/games, their data in
# /usr/share/games): the package's desktop entry and manual name it, and the
# game looks there for its data too.
set(POMPORO_PACKAGE_PREFIX "/usr" CACHE PATH "Where the .deb installs the game")
if(IS_ABSOLUTE "${POMPORO_INSTALL_DATADIR}")
  set(POMPORO_PACKAGE_DATA_DIR "${POMPORO_INSTALL_DATADIR}")
else()
  set(POMPORO_PACKAGE_DATA_DIR "${POMPORO_PACKAGE_PREFIX}/${POMPORO_INSTALL_DATADIR}")
endif()

# Found from the installed programs' folders, so that an install moved to
# another prefix (cmake --install --prefix) still finds its data.
file(RELATIVE_PATH POMPORO_DATA_FROM_GAMEDIR
     ${CMAKE_INSTALL_PREFIX}/${POMPORO_INSTALL_GAMEDIR} ${CMAKE_INSTALL_PREFIX}/${POMPORO_INSTALL_DATADIR})
file(RELATIVE_PATH POMPORO_DATA_FROM_BINDIR
     ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR} ${CMAKE_INSTALL_PREFIX}/${POMPORO_INSTALL_DATADIR})
if(IS_ABSOLUTE "${POMPORO_INSTALL_DATADIR}")
  set(POMPORO_INSTALLED_DATA_DIR "${POMPORO_INSTALL_DATADIR}")
else()
  set(POMPORO_INSTALLED_DATA_DIR "${CMAKE_INSTALL_PREFIX}/${POMPORO_INSTALL_DATADIR}")
endif()
