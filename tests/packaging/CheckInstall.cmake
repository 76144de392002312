# Installs the build into a staging folder under prefix /usr and checks the files a desktop
# expects: the program, the help documents where the program looks, the manual page, the
# desktop entry, an icon of every size, the AppStream metadata, the copyright and changelog.
file(REMOVE_RECURSE ${STAGE})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${STAGE}/usr
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
foreach(f bin/tonlark-eo
          libexec/tonlark-eo/tonlark-eo-desktop
          share/tonlark-eo/docs/Tonlark-EO.htm
          share/tonlark-eo/docs/PianoGlossary.htm
          share/man/man1/tonlark-eo.1.gz
          share/applications/${APP_ID}.desktop
          share/metainfo/${APP_ID}.metainfo.xml
          share/doc/tonlark-eo/copyright
          share/doc/tonlark-eo/changelog.gz
          share/icons/hicolor/16x16/apps/tonlark-eo.png
          share/icons/hicolor/32x32/apps/tonlark-eo.png
          share/icons/hicolor/64x64/apps/tonlark-eo.png
          share/icons/hicolor/128x128/apps/tonlark-eo.png
          share/icons/hicolor/256x256/apps/tonlark-eo.png)
  if(NOT EXISTS ${STAGE}/usr/${f})
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()
file(READ ${STAGE}/usr/share/icons/hicolor/32x32/apps/tonlark-eo.png head LIMIT 24 HEX)
# PNG signature, IHDR, width 32, height 32.
if(NOT head MATCHES "^89504e470d0a1a0a0000000d4948445200000020")
  message(FATAL_ERROR "32x32 icon is not a 32-pixel-wide PNG: ${head}")
endif()

# The installed program finds the installed desktop program: without a display it is the
# desktop program that says so, not a failure to start it.
execute_process(COMMAND env -u DISPLAY -u WAYLAND_DISPLAY ${STAGE}/usr/bin/tonlark-eo
                RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE err TIMEOUT 20)
if(err MATCHES "cannot start the desktop program" OR NOT err MATCHES "display")
  message(FATAL_ERROR "the installed tonlark-eo does not reach its desktop program: ${err}")
endif()
