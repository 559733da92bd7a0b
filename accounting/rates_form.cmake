# The rates form (telacct /R): its sources join the telacct program, on the
# screen kit's entry forms.
target_sources(telacct PRIVATE ${CMAKE_CURRENT_LIST_DIR}/rates_form.cpp)
target_link_libraries(telacct PRIVATE entry_forms)

telvo_add_tests(rates_form_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/rates_form.cpp
          ${CMAKE_CURRENT_LIST_DIR}/rates_form_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/rates_form_tmux_test.cpp
  LIBS accounting_core entry_forms testkit)
target_compile_definitions(rates_form_tests PRIVATE TELACCT_BIN="$<TARGET_FILE:telacct>")
add_dependencies(rates_form_tests telacct)
