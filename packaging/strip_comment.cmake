# Run by cpack on the staged files before it packs them: removes the compilers' notes (.comment),
# as Debian's own packaging does when it strips programs.
find_program(TARVELO_OBJCOPY objcopy REQUIRED)
file(GLOB programs "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/usr/bin/*"
     "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/usr/libexec/tarvelo/*"
     "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/usr/lib/*/tarvelo/*")
foreach(program IN LISTS programs)
  execute_process(COMMAND ${TARVELO_OBJCOPY} --remove-section=.comment ${program}
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "objcopy failed on ${program}")
  endif()
endforeach()
