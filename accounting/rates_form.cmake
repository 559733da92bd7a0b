# The rates form (telacct /R): compiled once into the program's library, on
# the screen kit's entry forms.
target_sources(telacct_app PRIVATE ${CMAKE_CURRENT_LIST_DIR}/rates_form.cpp)
target_link_libraries(telacct_app PUBLIC entry_forms)

# The same form as the module telacct loads for /R, beside the program as
# built and in the library folder once installed; the module's twin with the
# fault seam lies beside the program's twin in test-bin/. It carries its own
# copy of the libraries it needs, so they are built as position-independent
# code.
foreach(library IN ITEMS entry_forms terminal_guard ending_signals accounting_core common dos dos_fault_seam dos_fault_off)
  set_target_properties(${library} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  target_compile_options(${library} PRIVATE -fno-semantic-interposition)
endforeach()
foreach(module IN ITEMS telacct_rates_form telacct_rates_form_with_seam)
  add_library(${module} MODULE ${CMAKE_CURRENT_LIST_DIR}/rates_form_module.cpp ${CMAKE_CURRENT_LIST_DIR}/rates_form.cpp)
  target_link_libraries(${module} PRIVATE entry_forms accounting_core)
  set_target_properties(${module} PROPERTIES PREFIX "" OUTPUT_NAME telacct-rates-form CXX_VISIBILITY_PRESET hidden)
  target_link_options(${module} PRIVATE -Wl,--exclude-libs,ALL -Wl,-Bsymbolic)
  # In a sanitizer or fuzz build the program holds the sanitizer's runtime,
  # which the module finds there once loaded.
  if(NOT TELVO_SANITIZE AND NOT TELVO_FUZZ)
    target_link_options(${module} PRIVATE -Wl,-z,defs -static-libstdc++ -static-libgcc)
  endif()
endforeach()
set_target_properties(telacct_rates_form PROPERTIES TELVO_FAULT_SEAM OFF LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
set_target_properties(telacct_rates_form_with_seam PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/test-bin)
install(TARGETS telacct_rates_form LIBRARY DESTINATION lib/telvo-tools)

telvo_add_tests(rates_form_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/rates_form_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/rates_form_tmux_test.cpp
  LIBS telacct_app testkit)
target_compile_definitions(rates_form_tests PRIVATE TELACCT_BIN="$<TARGET_FILE:telacct_with_seam>")
add_dependencies(rates_form_tests telacct_with_seam)
