# The rates form: its sources join the telacct program.
target_sources(telacct PRIVATE ${CMAKE_CURRENT_LIST_DIR}/rates_form.cpp)
