# SPDX-License-Identifier: GPL-3.0-or-later
# What a desktop needs beside the program (the desktop entry, the icon, the
# AppStream metadata, the manual pages, the copyright and the changelog), and
# the Debian package `cpack -G DEB` makes of the installed tree.

set(ZW_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR})
set(ZW_GENERATED_DIR ${CMAKE_BINARY_DIR}/packaging)
# The Debian revision of this version's package.
set(ZW_PACKAGE_RELEASE 1)

# The changelog's top entry is this package; its date is the release date
# the metadata and the manual pages show.
file(STRINGS ${ZW_PACKAGING_DIR}/changelog changelog_top LIMIT_COUNT 1)
string(REPLACE "." "\\." version_pattern "${PROJECT_VERSION}-${ZW_PACKAGE_RELEASE}")
if(NOT changelog_top MATCHES "^zeilenwerk \\(${version_pattern}\\) ")
  message(FATAL_ERROR "packaging/changelog: its top entry must be "
                      "${PROJECT_VERSION}-${ZW_PACKAGE_RELEASE}, not: ${changelog_top}")
endif()
file(STRINGS ${ZW_PACKAGING_DIR}/changelog changelog_trailer REGEX "^ -- " LIMIT_COUNT 1)
if(NOT changelog_trailer MATCHES ", ([0-9]?[0-9]) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
  message(FATAL_ERROR "packaging/changelog: no date in: ${changelog_trailer}")
endif()
set(day ${CMAKE_MATCH_1})
set(year ${CMAKE_MATCH_3})
set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND months ${CMAKE_MATCH_2} month)
math(EXPR month "${month} + 1" OUTPUT_FORMAT DECIMAL)
string(LENGTH "${day}" length)
if(length EQUAL 1)
  set(day 0${day})
endif()
if(month LESS 10)
  set(month 0${month})
endif()
set(ZW_RELEASE_DATE ${year}-${month}-${day})

configure_file(${ZW_PACKAGING_DIR}/zeilenwerk.desktop.in
               ${ZW_GENERATED_DIR}/${ZW_APP_ID}.desktop @ONLY)
configure_file(${ZW_PACKAGING_DIR}/zeilenwerk.metainfo.xml.in
               ${ZW_GENERATED_DIR}/${ZW_APP_ID}.metainfo.xml @ONLY)
configure_file(${ZW_PACKAGING_DIR}/zeilenwerk.1.in ${ZW_GENERATED_DIR}/man/zeilenwerk.1 @ONLY)
configure_file(${ZW_PACKAGING_DIR}/zeilenwerk.de.1.in ${ZW_GENERATED_DIR}/man/de/zeilenwerk.1
               @ONLY)

# Debian wants manual pages and changelogs compressed at the highest level,
# without the name and time stamp that would make each build differ.
find_program(ZW_GZIP gzip REQUIRED)
set(compressed)
foreach(pair "man/zeilenwerk.1" "man/de/zeilenwerk.1"
             "${ZW_PACKAGING_DIR}/changelog=changelog.Debian")
  if(pair MATCHES "^(.*)=(.*)$")
    set(source ${CMAKE_MATCH_1})
    set(target ${ZW_GENERATED_DIR}/${CMAKE_MATCH_2}.gz)
  else()
    set(source ${ZW_GENERATED_DIR}/${pair})
    set(target ${ZW_GENERATED_DIR}/${pair}.gz)
  endif()
  add_custom_command(OUTPUT ${target}
    COMMAND ${ZW_GZIP} -9 -n -c ${source} > ${target}
    DEPENDS ${source}
    COMMENT "Compressing ${target}")
  list(APPEND compressed ${target})
endforeach()
add_custom_target(package_files ALL DEPENDS ${compressed})

install(FILES ${ZW_GENERATED_DIR}/${ZW_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/resources/icon/zeilenwerk.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${ZW_APP_ID}.svg)
install(FILES ${ZW_GENERATED_DIR}/${ZW_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${ZW_GENERATED_DIR}/man/zeilenwerk.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${ZW_GENERATED_DIR}/man/de/zeilenwerk.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/de/man1)
install(FILES ${ZW_PACKAGING_DIR}/copyright ${ZW_GENERATED_DIR}/changelog.Debian.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/zeilenwerk)
install(FILES ${ZW_PACKAGING_DIR}/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME zeilenwerk)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zeilenwerk)
set(CPACK_PACKAGE_VENDOR "Tamlo Brunzel")
set(CPACK_PACKAGE_CONTACT "Tamlo Brunzel <tamlo@zeilenwerk.example.org>")
set(CPACK_PACKAGE_HOMEPAGE_URL ${ZW_HOMEPAGE})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "simple plain text editor / schlichter Texteditor")
set(CPACK_PACKAGE_DESCRIPTION_FILE ${ZW_PACKAGING_DIR}/description.txt)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# Whatever the umask of the machine that builds it.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${ZW_PACKAGE_RELEASE})
set(CPACK_DEBIAN_PACKAGE_SECTION editors)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries from dpkg-shlibdeps, and Qt's SVG plugins, which draw the icon,
# the tool bar's glyphs and the About box's pictures: Qt loads them at run
# time, so the program does not link them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS libqt6svg6)
# Qt's own dialogs in German.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS qt6-translations-l10n)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS qt6-wayland)
include(CPack)
