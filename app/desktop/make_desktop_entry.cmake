# Writes the launcher of the installed program (run by `cmake --install`):
# ZORVO_DESKTOP_IN with Exec= set to <prefix>/bin/zorvo, to ZORVO_DESKTOP_OUT.
set(exec "${CMAKE_INSTALL_PREFIX}/bin/zorvo")
# A path with characters the Exec key reserves is quoted, with ", `, $ and \
# escaped inside the quotes; a backslash is then doubled once more because
# the value of a desktop entry is itself an escaped string.
if(exec MATCHES "[] \t\n\"'\\\\><~|&;$*?#()`[]")
  string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" exec "${exec}")
  set(exec "\"${exec}\"")
  string(REPLACE "\\" "\\\\" exec "${exec}")
endif()
set(ZORVO_DESKTOP_EXEC "${exec}")
configure_file("${ZORVO_DESKTOP_IN}" "${ZORVO_DESKTOP_OUT}" @ONLY)
