# tovrask_add_test(NAME <name> SOURCES <files...> LIBS <targets...> [LABELS <labels...>])
#
# One GoogleTest executable per room, all sharing tests/common (one main, one header of
# fixtures and assertions). Tests that need the isolated LAN carry the label "lan"; the
# whole suite runs inside tests/lan/run anyway, but a plain unit run can leave them out
# with `ctest -LE lan`.
function(tovrask_add_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  # Every case runs in an isolated LAN of its own (listing the cases too), so cases can run
  # in parallel on the same fixed ports and nothing reaches a real network.
  set_target_properties(${T_NAME} PROPERTIES CROSSCOMPILING_EMULATOR "${PROJECT_SOURCE_DIR}/tests/lan/run")
  target_link_libraries(${T_NAME} PRIVATE tovrask_test_common ${T_LIBS})
  set(labels "")
  if(T_LABELS)
    set(labels LABELS "${T_LABELS}")
  endif()
  # Each TEST becomes its own CTest entry, so a failure names the case.
  gtest_discover_tests(${T_NAME}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES ${labels}
               ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
