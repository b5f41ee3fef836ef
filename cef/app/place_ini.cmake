# Copies the ini template to TARGET unless an ini is already there.
if(NOT EXISTS "${TARGET}")
  configure_file("${TEMPLATE}" "${TARGET}" COPYONLY)
endif()
