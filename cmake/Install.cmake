# Where an installed Tovrask puts its files: programs in bin, their man pages in man1, the
# copyright notice and change log in the package's doc folder, and the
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

# A manual page for each program, beside the program's sources. Debian policy wants them
# compressed with gzip -9n (no name or time stamp, so the package is reproducible).
set(tovrask_man_pages Tovrask app/Tovrask.1 tovrask-cli cli/tovrask-cli.1 tovrask-sim sim/tovrask-sim.1)
set(tovrask_man_outputs "")
while(tovrask_man_pages)
  list(POP_FRONT tovrask_man_pages program page)
  if(TARGET ${program} AND EXISTS ${PROJECT_SOURCE_DIR}/${page})
    get_filename_component(name ${page} NAME)
    set(gz ${CMAKE_CURRENT_BINARY_DIR}/man/${name}.gz)
    add_custom_command(
      OUTPUT ${gz}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/man
      COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/${page} > ${gz}
      DEPENDS ${PROJECT_SOURCE_DIR}/${page}
      COMMENT "Compressing the ${program} man page"
      VERBATIM)
    list(APPEND tovrask_man_outputs ${gz})
    install(FILES ${gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
endwhile()
if(tovrask_man_outputs)
  add_custom_target(tovrask_man_pages ALL DEPENDS ${tovrask_man_outputs})
endif()

# The copyright notice and the package's change log, where Debian looks for them, and the
# one lintian finding that concerns only packages uploaded to Debian.
set(tovrask_changelog_gz ${CMAKE_CURRENT_BINARY_DIR}/doc/changelog.Debian.gz)
add_custom_command(
  OUTPUT ${tovrask_changelog_gz}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/doc
  COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/res/debian/changelog > ${tovrask_changelog_gz}
  DEPENDS ${PROJECT_SOURCE_DIR}/res/debian/changelog
  COMMENT "Compressing the change log"
  VERBATIM)
add_custom_target(tovrask_changelog ALL DEPENDS ${tovrask_changelog_gz})
install(FILES ${PROJECT_SOURCE_DIR}/res/debian/copyright ${tovrask_changelog_gz}
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/tovrask)
install(FILES ${PROJECT_SOURCE_DIR}/res/debian/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME tovrask)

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
