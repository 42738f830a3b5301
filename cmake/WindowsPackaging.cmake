# The Windows packages, made by `make package-windows` (the target package-windows):
#   Tovrask-<version>-win64.msi  an installer (wixl): the programs in Program Files\Tovrask,
#                                a Start-menu shortcut to Tovrask.exe
#   Tovrask-<version>-win64.zip  the same programs in a folder, to run without installing
# Both hold whichever of Tovrask, tovrask-cli and tovrask-sim this build makes.

find_program(TOVRASK_WIXL wixl)

set(tovrask_programs "")
foreach(program Tovrask tovrask-cli tovrask-sim)
  if(TARGET ${program})
    list(APPEND tovrask_programs ${program})
  endif()
endforeach()

if(NOT TOVRASK_WIXL OR NOT tovrask_programs)
  add_custom_target(package-windows
    COMMAND ${CMAKE_COMMAND} -E echo "package-windows needs wixl (scripts/install-deps) and the programs"
    COMMAND ${CMAKE_COMMAND} -E false)
  return()
endif()

# Windows Installer compares the first three fields of a version only.
set(TOVRASK_MSI_VERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH})
set(TOVRASK_PACKAGE_NAME Tovrask-${PROJECT_VERSION}-win64)
# Component GUIDs stay the same from build to build: Windows Installer tracks the files by them.
set(tovrask_guid_namespace fe05ff6e-bab2-4257-950f-321ea4c3487b)
string(UUID TOVRASK_SHORTCUT_GUID NAMESPACE ${tovrask_guid_namespace} NAME shortcut TYPE SHA1)

set(TOVRASK_WXS_PROGRAMS "")
set(TOVRASK_WXS_REFS "")
foreach(program ${tovrask_programs})
  string(UUID guid NAMESPACE ${tovrask_guid_namespace} NAME ${program}.exe TYPE SHA1)
  string(MAKE_C_IDENTIFIER ${program} id)
  string(APPEND TOVRASK_WXS_PROGRAMS
    "          <Component Id=\"${id}\" Guid=\"${guid}\" Win64=\"yes\">\n"
    "            <File Id=\"${id}_exe\" Name=\"${program}.exe\" Source=\"${program}.exe\" KeyPath=\"yes\"/>\n"
    "          </Component>\n")
  string(APPEND TOVRASK_WXS_REFS "      <ComponentRef Id=\"${id}\"/>\n")
endforeach()
# The shortcut starts the desktop program; a build without it points at the CLI's folder.
if(TARGET Tovrask)
  set(TOVRASK_SHORTCUT_TARGET Tovrask.exe)
else()
  list(GET tovrask_programs 0 first)
  set(TOVRASK_SHORTCUT_TARGET ${first}.exe)
endif()

configure_file(${CMAKE_CURRENT_LIST_DIR}/windows/Tovrask.wxs.in ${CMAKE_BINARY_DIR}/packaging/Tovrask.wxs @ONLY)

set(tovrask_msi ${CMAKE_BINARY_DIR}/${TOVRASK_PACKAGE_NAME}.msi)
set(tovrask_zip ${CMAKE_BINARY_DIR}/${TOVRASK_PACKAGE_NAME}.zip)
set(tovrask_stage ${CMAKE_BINARY_DIR}/packaging/${TOVRASK_PACKAGE_NAME})
set(tovrask_copy_programs "")
foreach(program ${tovrask_programs})
  list(APPEND tovrask_copy_programs COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:${program}> ${tovrask_stage}/)
endforeach()

add_custom_command(
  OUTPUT ${tovrask_msi} ${tovrask_zip}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${tovrask_stage}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${tovrask_stage}
  ${tovrask_copy_programs}
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/README.md ${tovrask_stage}/README.md
  # wixl takes the files' sources relative to where it runs.
  COMMAND ${CMAKE_COMMAND} -E chdir ${tovrask_stage}
          ${TOVRASK_WIXL} --arch x64 --output ${tovrask_msi} ${CMAKE_BINARY_DIR}/packaging/Tovrask.wxs
  COMMAND ${CMAKE_COMMAND} -E chdir ${CMAKE_BINARY_DIR}/packaging
          ${CMAKE_COMMAND} -E tar cf ${tovrask_zip} --format=zip ${TOVRASK_PACKAGE_NAME}
  DEPENDS ${tovrask_programs} ${CMAKE_BINARY_DIR}/packaging/Tovrask.wxs
  COMMENT "Packaging ${TOVRASK_PACKAGE_NAME}.msi and .zip"
  VERBATIM)
add_custom_target(package-windows DEPENDS ${tovrask_msi} ${tovrask_zip})

# For the install test (tests/wine/MsiInstallTest.cpp).
set(TOVRASK_MSI_NAME ${TOVRASK_PACKAGE_NAME}.msi)
set(TOVRASK_MSI_PROGRAMS ${tovrask_programs})
