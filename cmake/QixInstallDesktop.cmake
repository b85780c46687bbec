# Run by the install (cmake/QixDesktop.cmake), with CMAKE_INSTALL_PREFIX the
# install's prefix and DESTDIR, when set, the staging folder of a package.

# Writes the thumbnailer entry from its template, naming the thumbnailer
# program by its full path; the path is quoted for the entry's Exec line
# when it holds a reserved character, and % is doubled.
function(qix_install_thumbnailer_entry)
  set(program "${CMAKE_INSTALL_PREFIX}/${QIX_THUMBNAILER_PROGRAM_PATH}")
  set(exec "${program}")
  string(FIND "${exec}" "\\" backslash)
  if(exec MATCHES "[] \t\"'><~|&;$*?#()`[]" OR NOT backslash EQUAL -1)
    string(REPLACE "\\" "\\\\" exec "${exec}")
    string(REPLACE "\"" "\\\"" exec "${exec}")
    string(REPLACE "`" "\\`" exec "${exec}")
    string(REPLACE "$" "\\$" exec "${exec}")
    set(exec "\"${exec}\"")
  endif()
  string(REPLACE "%" "%%" exec "${exec}")
  # A desktop entry's string value escapes its backslashes.
  string(REPLACE "\\" "\\\\" QIX_THUMBNAILER_PROGRAM "${exec}")
  string(REPLACE "\\" "\\\\" try "${program}")
  set(entry "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${QIX_THUMBNAILER_ENTRY}")
  message(STATUS "Installing: ${entry}")
  file(READ "${QIX_THUMBNAILER_TEMPLATE}" text)
  string(CONFIGURE "${text}" text @ONLY)
  # TryExec names the file itself, unquoted.
  string(REGEX REPLACE "TryExec=[^\n]*" "TryExec=${try}" text "${text}")
  file(WRITE "${entry}" "${text}")
  set(CMAKE_INSTALL_MANIFEST_FILES ${CMAKE_INSTALL_MANIFEST_FILES} "${entry}" PARENT_SCOPE)
endfunction()

# Rebuilds the MIME and desktop databases (and the icon cache, where the
# icon theme's index is in place) of an install into the running system, so
# that the desktop knows the slide types at once. A package's install
# (DESTDIR set) leaves them to the system's triggers.
function(qix_update_desktop_databases)
  if(NOT "$ENV{DESTDIR}" STREQUAL "")
    return()
  endif()
  set(data "${CMAKE_INSTALL_PREFIX}/${QIX_DESKTOP_DATADIR}")
  find_program(update_mime update-mime-database)
  if(update_mime)
    message(STATUS "Updating the MIME database in ${data}/mime")
    execute_process(COMMAND "${update_mime}" "${data}/mime" RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
      message(WARNING "update-mime-database failed on ${data}/mime")
    endif()
  else()
    message(STATUS "update-mime-database (shared-mime-info) is missing: the slide types of ${data}/mime/packages take effect at its next run")
  endif()
  find_program(update_desktop update-desktop-database)
  if(update_desktop)
    execute_process(COMMAND "${update_desktop}" -q "${data}/applications")
  endif()
  find_program(update_icons gtk-update-icon-cache)
  if(update_icons AND EXISTS "${data}/icons/hicolor/index.theme")
    execute_process(COMMAND "${update_icons}" -q -t "${data}/icons/hicolor")
  endif()
endfunction()
