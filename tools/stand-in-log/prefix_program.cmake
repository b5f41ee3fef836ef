# om_prefix_program(NAME OUTPUT_NAME SOURCES ... LIBS ...): a stand-in for a
# Windows program of the prefix. Built into the program folder's "stand-ins"
# folder; os::InstallPrefixStandIns copies it into the prefix.
function(om_prefix_program name)
  cmake_parse_arguments(A "" "OUTPUT_NAME" "SOURCES;LIBS" ${ARGN})
  om_program(${name} OUTPUT_NAME ${A_OUTPUT_NAME} SOURCES ${A_SOURCES} LIBS ${A_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${OM_PROGRAM_DIR}/stand-ins)
endfunction()
