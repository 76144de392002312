# The web build's site, build-web/site/: the page and its scripts (platform/web/site/), the
# organ's wasm with its JavaScript and worker, the manual and the glossary, the icons and the
# web app manifest. Included by app/CMakeLists.txt once tonlark-eo-web is defined.
set(TONLARK_WEB_EXPORTS
    _main _tonlark_web_input _tonlark_web_frame_serial _tonlark_web_take_frame
    _tonlark_web_sound_ring _tonlark_web_midi_in)
list(JOIN TONLARK_WEB_EXPORTS "," TONLARK_WEB_EXPORT_LIST)
target_link_options(tonlark-eo-web PRIVATE
    # main runs on a worker of its own, so that its waits never hold up the page; the pool
    # holds that worker and the sound device's, made before main starts.
    -sPROXY_TO_PTHREAD=1 -sPTHREAD_POOL_SIZE=2 -sENVIRONMENT=web,worker
    -sEXPORTED_FUNCTIONS=${TONLARK_WEB_EXPORT_LIST})

set(TONLARK_SITE_DIR ${PROJECT_BINARY_DIR}/site)
set(TONLARK_SITE_SOURCES index.html page.js worklet.js manifest.webmanifest)
set(TONLARK_SITE_FILES)
foreach(file ${TONLARK_SITE_SOURCES})
  add_custom_command(OUTPUT ${TONLARK_SITE_DIR}/${file}
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/platform/web/site/${file} ${TONLARK_SITE_DIR}/${file}
    DEPENDS ${PROJECT_SOURCE_DIR}/platform/web/site/${file})
  list(APPEND TONLARK_SITE_FILES ${TONLARK_SITE_DIR}/${file})
endforeach()
foreach(doc Tonlark-EO.htm PianoGlossary.htm)
  add_custom_command(OUTPUT ${TONLARK_SITE_DIR}/docs/${doc}
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/docs/${doc} ${TONLARK_SITE_DIR}/docs/${doc}
    DEPENDS ${PROJECT_SOURCE_DIR}/docs/${doc})
  list(APPEND TONLARK_SITE_FILES ${TONLARK_SITE_DIR}/docs/${doc})
endforeach()

# The program's own files, copied as they are linked.
set(TONLARK_WEB_PROGRAM_FILES)
foreach(suffix .js .wasm .worker.js)
  add_custom_command(OUTPUT ${TONLARK_SITE_DIR}/tonlark-eo-web${suffix}
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_BINARY_DIR}/tonlark-eo-web${suffix} ${TONLARK_SITE_DIR}/tonlark-eo-web${suffix}
    DEPENDS tonlark-eo-web)
  list(APPEND TONLARK_SITE_FILES ${TONLARK_SITE_DIR}/tonlark-eo-web${suffix})
endforeach()

# The icons of the manifest, written by a tool of the same build run under node.
add_executable(tonlark-make-web-icons ${PROJECT_SOURCE_DIR}/packaging/make_web_icons.cpp)
target_link_libraries(tonlark-make-web-icons PRIVATE tonlark_png)
target_link_options(tonlark-make-web-icons PRIVATE -sNODERAWFS=1 -sENVIRONMENT=node,worker -sEXIT_RUNTIME=1)
find_program(TONLARK_NODE_FOR_TOOLS NAMES node nodejs REQUIRED)
set(TONLARK_WEB_ICONS ${TONLARK_SITE_DIR}/icon-192.png ${TONLARK_SITE_DIR}/icon-512.png)
add_custom_command(OUTPUT ${TONLARK_WEB_ICONS}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${TONLARK_SITE_DIR}
  COMMAND ${TONLARK_NODE_FOR_TOOLS} --no-experimental-fetch $<TARGET_FILE:tonlark-make-web-icons> ${TONLARK_SITE_DIR} 192 512
  DEPENDS tonlark-make-web-icons ${PROJECT_SOURCE_DIR}/res/Pictures.h
  COMMENT "Writing the web page's icons from icon 101")
list(APPEND TONLARK_SITE_FILES ${TONLARK_WEB_ICONS})

add_custom_target(tonlark-site ALL DEPENDS ${TONLARK_SITE_FILES})
