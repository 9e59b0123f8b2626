# The browser build, configured with Emscripten (bash setup.sh web does it):
#   emcmake cmake -S . -B build/web -DPOMPORO_DATA_BIN=build/bin/Data.bin
# builds the game as a page, written to build-web/ (index.html, the program,
# Data.bin packed beside it, the font), and pomporo-sim for Node
# (build/web/bin/pomporo-sim.js). Data.bin comes from the desktop build: its
# content tools run on the build machine.

set(POMPORO_TESTS OFF)
include(cmake/pomporo.cmake)
include(cmake/layout.cmake)

set(POMPORO_DATA_BIN "${CMAKE_SOURCE_DIR}/build/bin/Data.bin" CACHE FILEPATH
    "The Data.bin the page ships (made by the desktop build)")
set(POMPORO_WEB_SITE_DIR "${CMAKE_SOURCE_DIR}/build-web" CACHE PATH
    "Where the page and its files are written")
set(POMPORO_WEB_FONT_SOURCE "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf" CACHE FILEPATH
    "The IPA Gothic font the page's font is cut from (Debian's fonts-ipafont-gothic)")
# Debian's Python, which has the font tools (python3-fonttools, python3-brotli).
set(POMPORO_WEB_PYTHON "/usr/bin/python3" CACHE FILEPATH "Python with fontTools and brotli")

# The C++ library here writes no float with std::to_chars, and the C library
# has no renameat2 (the save files use it): every file gets the kit's own
# (pomporo-sim's traces use the first).
add_compile_options("SHELL:-include ${CMAKE_SOURCE_DIR}/src/platform/web/charconv_web.h"
                    "SHELL:-include ${CMAKE_SOURCE_DIR}/src/platform/web/posix_web.h")

add_subdirectory(src)
add_subdirectory(tools/sim)
# The catalogues of the game's texts in other languages, compiled here
# (bin/Locale/<code>.mo) and packed beside Data.bin as /game/Locale, where
# the options screen finds them.
add_subdirectory(locale)
file(GLOB web_po_files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/locale/*.po)
set(web_mo_files)
foreach(po ${web_po_files})
  get_filename_component(code ${po} NAME_WE)
  list(APPEND web_mo_files ${CMAKE_BINARY_DIR}/bin/Locale/${code}.mo)
endforeach()

# The game: pomporo.js and pomporo.wasm, with Data.bin packed into
# pomporo.data and unpacked into /game before the game starts. The memory
# starts small and grows as stages need it (the block meshes are sized from
# each stage's counted faces).
set_target_properties(pomporo PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${POMPORO_WEB_SITE_DIR} SUFFIX ".js")
target_link_options(pomporo PRIVATE
  -sENVIRONMENT=web
  -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2
  -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=64MB -sMAXIMUM_MEMORY=2GB
  -sEXPORTED_RUNTIME_METHODS=FS,ENV,UTF8ToString,HEAPU8
  -sASYNCIFY -sASYNCIFY_STACK_SIZE=65536
  # Only the file prompt waits for the page inside a turn (kitWebTurn, the
  # turn, the frame step, the transition that loads a chosen stage): only the
  # functions listed in pausing_functions.txt are built to pause, which keeps
  # the rest of the program (drawing, the rules) a quarter smaller and free of
  # the pausing's checks. The patterns match those functions whatever the
  # optimiser inlines into them.
  -sASYNCIFY_ONLY=@${CMAKE_SOURCE_DIR}/src/platform/web/pausing_functions.txt
  -lidbfs.js
  # (SHELL: keeps each option with its file: CMake drops repeated options.)
  "SHELL:--preload-file ${POMPORO_DATA_BIN}@/game/Data.bin"
  "SHELL:--preload-file ${CMAKE_BINARY_DIR}/bin/Locale@/game/Locale")
set_property(TARGET pomporo APPEND PROPERTY LINK_DEPENDS ${POMPORO_DATA_BIN}
             ${CMAKE_SOURCE_DIR}/src/platform/web/pausing_functions.txt ${web_mo_files})
add_dependencies(pomporo pomporo_locale)

# pomporo-sim for Node, reading the machine's files directly; one file, with
# the program inside, so that `node pomporo-sim.js ...` needs nothing beside it.
set_target_properties(pomporo-sim PROPERTIES SUFFIX ".js")
target_link_options(pomporo-sim PRIVATE
  -sENVIRONMENT=node -sNODERAWFS=1 -sEXIT_RUNTIME=1 -sSINGLE_FILE=1
  -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2   # linked, never called: Node has no canvas
  -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=64MB -sMAXIMUM_MEMORY=2GB)

# The page around the game.
set(page_dir ${CMAKE_SOURCE_DIR}/src/platform/web/page)
set(page_files index.html page.js page.css)
set(page_outputs)
foreach(f ${page_files})
  add_custom_command(OUTPUT ${POMPORO_WEB_SITE_DIR}/${f}
    COMMAND ${CMAKE_COMMAND} -E copy ${page_dir}/${f} ${POMPORO_WEB_SITE_DIR}/${f}
    DEPENDS ${page_dir}/${f} VERBATIM)
  list(APPEND page_outputs ${POMPORO_WEB_SITE_DIR}/${f})
endforeach()
# The page's font: IPA Gothic cut down to what a player meets (see the script).
file(GLOB_RECURSE text_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/*.cpp ${CMAKE_SOURCE_DIR}/src/*.h)
add_custom_command(OUTPUT ${POMPORO_WEB_SITE_DIR}/pomporo-gothic.woff2
  COMMAND ${POMPORO_WEB_PYTHON} ${CMAKE_SOURCE_DIR}/tools/webfont/make_webfont.py ${POMPORO_WEB_FONT_SOURCE}
          ${POMPORO_WEB_SITE_DIR}/pomporo-gothic.woff2 ${CMAKE_SOURCE_DIR}/src
  DEPENDS ${CMAKE_SOURCE_DIR}/tools/webfont/make_webfont.py ${POMPORO_WEB_FONT_SOURCE} ${text_sources}
  COMMENT "The page's font" VERBATIM)
list(APPEND page_outputs ${POMPORO_WEB_SITE_DIR}/pomporo-gothic.woff2)
add_custom_target(pomporo_page ALL DEPENDS ${page_outputs})
