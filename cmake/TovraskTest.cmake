# tovrask_add_test(NAME <name> SOURCES <files...> LIBS <targets...> [LABELS <labels...>]
#                  [SEGMENTS <n>])
#
# One GoogleTest executable per room, all sharing tests/common (one main, one header of
# fixtures and assertions). Tests that need the isolated LAN carry the label "lan"; the
# whole suite runs inside tests/lan/run anyway, but a plain unit run can leave them out
# with `ctest -LE lan`. SEGMENTS gives each case's LAN that many segments (tests/lan/run
# --segments).
function(tovrask_add_test)
  cmake_parse_arguments(T "" "NAME;SEGMENTS" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE tovrask_test_common ${T_LIBS})
  if(WIN32)
    # Under Wine the program runs whole, once: each case on its own would start Wine again.
    set_target_properties(${T_NAME} PROPERTIES CROSSCOMPILING_EMULATOR "${TOVRASK_TEST_EMULATOR}")
    add_test(NAME ${T_NAME} COMMAND ${T_NAME} --gtest_color=no)
    if(T_LABELS)
      set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABELS}")
    endif()
    return()
  endif()
  # Every case runs in an isolated LAN of its own (listing the cases too), so cases can run
  # in parallel on the same fixed ports and nothing reaches a real network.
  set(runner "${PROJECT_SOURCE_DIR}/tests/lan/run")
  if(T_SEGMENTS)
    list(APPEND runner --segments ${T_SEGMENTS})
  endif()
  set_target_properties(${T_NAME} PROPERTIES CROSSCOMPILING_EMULATOR "${runner}")
  set(labels "")
  if(T_LABELS)
    # Discovered cases cannot carry a list-valued property, so several labels are joined
    # into one ("lan+threaded"); ctest's -L and -LE match labels as regular expressions,
    # so `-L threaded` and `-LE lan` still select by each word.
    list(JOIN T_LABELS "+" joined)
    set(labels LABELS "${joined}")
  endif()
  # Each TEST becomes its own CTest entry, so a failure names the case.
  gtest_discover_tests(${T_NAME}
    DISCOVERY_MODE PRE_TEST
    NO_PRETTY_VALUES
    PROPERTIES ${labels}
               ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
