# The rates form (telacct /R): compiled once into the program's library, on
# the screen kit's entry forms.
target_sources(telacct_app PRIVATE ${CMAKE_CURRENT_LIST_DIR}/rates_form.cpp)
target_link_libraries(telacct_app PUBLIC entry_forms)

telvo_add_tests(rates_form_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/rates_form_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/rates_form_tmux_test.cpp
  LIBS telacct_app testkit)
target_compile_definitions(rates_form_tests PRIVATE TELACCT_BIN="$<TARGET_FILE:telacct_with_seam>")
add_dependencies(rates_form_tests telacct_with_seam)
