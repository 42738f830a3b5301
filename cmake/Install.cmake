# Where an installed Tovrask puts its files: programs in bin, the man page in man1, and the
# desktop entry, theme icons and AppStream metainfo where desktops and software centres look
# for them (freedesktop.org locations under share/). Included at the end of the top-level
# CMakeLists.txt, so every program target is already known; a program that is not built
# (TOVRASK_GUI off, or a tool not there yet) is left out instead of breaking the install.

set(TOVRASK_APP_ID org.tovrask.Tovrask)
set(TOVRASK_DESKTOP_DIR ${PROJECT_SOURCE_DIR}/res/desktop)
set(TOVRASK_ICON_DIR ${PROJECT_SOURCE_DIR}/res/icons)

foreach(program Tovrask tovrask-cli tovrask-sim)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

# Debian policy wants man pages compressed with gzip -9n (no name or time stamp, so the
# package is reproducible).
set(tovrask_man_page ${PROJECT_SOURCE_DIR}/cli/tovrask-cli.1)
if(TARGET tovrask-cli AND EXISTS ${tovrask_man_page})
  set(tovrask_man_gz ${CMAKE_CURRENT_BINARY_DIR}/man/tovrask-cli.1.gz)
  add_custom_command(
    OUTPUT ${tovrask_man_gz}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/man
    COMMAND gzip -9nc ${tovrask_man_page} > ${tovrask_man_gz}
    DEPENDS ${tovrask_man_page}
    COMMENT "Compressing the tovrask-cli man page"
    VERBATIM)
  add_custom_target(tovrask_man_page ALL DEPENDS ${tovrask_man_gz})
  install(FILES ${tovrask_man_gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

# The desktop integration belongs to the desktop program: without it the entry would
# launch nothing.
if(TARGET Tovrask)
  install(FILES ${TOVRASK_DESKTOP_DIR}/tovrask.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${TOVRASK_DESKTOP_DIR}/${TOVRASK_APP_ID}.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  foreach(size 16 32 48 256)
    install(FILES ${TOVRASK_ICON_DIR}/tovrask-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME tovrask.png)
  endforeach()
  install(FILES ${TOVRASK_ICON_DIR}/tovrask.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endif()
