# Run by cmake --install (src/app/CMakeLists.txt sets the PASTELO_* variables first): writes
# the desktop entry and the AppStream metainfo of the installed folder from their templates.

set(dir "${CMAKE_INSTALL_PREFIX}/${PASTELO_INSTALL_DIR}")
if(dir MATCHES "[\n\r]")
  message(FATAL_ERROR "The install prefix holds a line break; a desktop entry cannot name it")
endif()

# Exec=: the program as one argument of the desktop entry format, quoted when the path needs
# it (update/desktop_entry.cpp writes it the same way when an update moves the folder).
set(program "${dir}/bin/pastelo-app")
if(program MATCHES "[ \t\"'\\\\><~|&;$*?#()`]")
  string(REPLACE "\\" "\\\\" quoted "${program}")
  string(REPLACE "\"" "\\\"" quoted "${quoted}")
  string(REPLACE "`" "\\`" quoted "${quoted}")
  string(REPLACE "$" "\\$" quoted "${quoted}")
  set(PASTELO_DESKTOP_EXEC "\"${quoted}\"")
else()
  set(PASTELO_DESKTOP_EXEC "${program}")
endif()
string(REPLACE "%" "%%" PASTELO_DESKTOP_EXEC "${PASTELO_DESKTOP_EXEC}")
string(REPLACE "\\" "\\\\" PASTELO_DESKTOP_EXEC "${PASTELO_DESKTOP_EXEC}")

if(PASTELO_RELEASE_DATE STREQUAL "")
  string(TIMESTAMP PASTELO_RELEASE_DATE "%Y-%m-%d" UTC)  # SOURCE_DATE_EPOCH wins when set
endif()
if(NOT PASTELO_RELEASE_DATE MATCHES "^[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]$")
  message(FATAL_ERROR "PASTELO_RELEASE_DATE must be YYYY-MM-DD, not '${PASTELO_RELEASE_DATE}'")
endif()

foreach(file applications/com.norvale.pastelo-app.desktop metainfo/com.norvale.pastelo-app.metainfo.xml)
  get_filename_component(name "${file}" NAME)
  set(target "$ENV{DESTDIR}${dir}/share/${file}")
  configure_file("${PASTELO_DESKTOP_TEMPLATES}/${name}.in" "${target}" @ONLY)
  file(CHMOD "${target}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  message(STATUS "Installing: ${target}")
endforeach()
