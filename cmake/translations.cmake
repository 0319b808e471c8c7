# The program's translations: po/<language>.po for each language in po/LINGUAS
# becomes locale/<language>/LC_MESSAGES/ombrix-desktop.mo in the build folder
# (where a program run from there finds it) and is installed under the locale
# folder. The desktop entry and the AppStream metainfo take their translations
# from the same catalogues (msgfmt --desktop / --xml).
find_program(OMBRIX_MSGFMT msgfmt REQUIRED)
file(STRINGS ${PROJECT_SOURCE_DIR}/po/LINGUAS OMBRIX_LANGUAGES REGEX "^[^#]")
set(OMBRIX_CATALOGUES)
foreach(language ${OMBRIX_LANGUAGES})
  set(mo ${CMAKE_BINARY_DIR}/locale/${language}/LC_MESSAGES/ombrix-desktop.mo)
  add_custom_command(OUTPUT ${mo}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/locale/${language}/LC_MESSAGES
    COMMAND ${OMBRIX_MSGFMT} --check -o ${mo} ${PROJECT_SOURCE_DIR}/po/${language}.po
    DEPENDS ${PROJECT_SOURCE_DIR}/po/${language}.po
    VERBATIM)
  list(APPEND OMBRIX_CATALOGUES ${mo})
  install(FILES ${mo} DESTINATION ${CMAKE_INSTALL_LOCALEDIR}/${language}/LC_MESSAGES)
endforeach()

set(OMBRIX_PO_FILES)
foreach(language ${OMBRIX_LANGUAGES})
  list(APPEND OMBRIX_PO_FILES ${PROJECT_SOURCE_DIR}/po/${language}.po)
endforeach()
foreach(kind desktop metainfo)
  if(kind STREQUAL desktop)
    set(name app.ombrix.desktop.desktop)
    set(mode --desktop)
  else()
    set(name app.ombrix.desktop.metainfo.xml)
    set(mode --xml)
  endif()
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/${name}
    COMMAND ${OMBRIX_MSGFMT} ${mode} --template=${PROJECT_SOURCE_DIR}/data/${name}.in
            -d ${PROJECT_SOURCE_DIR}/po -o ${CMAKE_BINARY_DIR}/${name}
    DEPENDS ${PROJECT_SOURCE_DIR}/data/${name}.in ${PROJECT_SOURCE_DIR}/po/LINGUAS ${OMBRIX_PO_FILES}
    VERBATIM)
  list(APPEND OMBRIX_CATALOGUES ${CMAKE_BINARY_DIR}/${name})
endforeach()
add_custom_target(translations ALL DEPENDS ${OMBRIX_CATALOGUES})
