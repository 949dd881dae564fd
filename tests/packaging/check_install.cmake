# Installs the build into a temporary prefix and checks that every file is
# where Debian's conventions put it. Run with -DBUILD_DIR, -DAPP_ID, -DVERSION.
string(RANDOM LENGTH 10 suffix)
set(prefix "/tmp/pomadux-install-${suffix}")

execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix}
                RESULT_VARIABLE failed OUTPUT_QUIET)
set(problems "")
if(failed)
    list(APPEND problems "cmake --install failed")
endif()

foreach(file IN ITEMS
        bin/pomadux
        share/applications/${APP_ID}.desktop
        share/icons/hicolor/scalable/apps/${APP_ID}.svg
        share/metainfo/${APP_ID}.metainfo.xml
        share/man/man1/pomadux.1.gz
        share/doc/pomadux/copyright
        share/doc/pomadux/changelog.gz)
    if(NOT EXISTS ${prefix}/${file})
        list(APPEND problems "missing: ${file}")
    endif()
endforeach()

if(EXISTS ${prefix}/share/applications/${APP_ID}.desktop)
    file(STRINGS ${prefix}/share/applications/${APP_ID}.desktop exec REGEX "^Exec=")
    # A folder, as the file manager's "Open with" gives it, and no other file.
    if(NOT exec STREQUAL "Exec=pomadux %f")
        list(APPEND problems "launcher runs '${exec}'")
    endif()
    file(STRINGS ${prefix}/share/applications/${APP_ID}.desktop types REGEX "^MimeType=")
    if(NOT types MATCHES "^MimeType=inode/directory[\\]?;$")
        list(APPEND problems "launcher opens '${types}'")
    endif()
    file(STRINGS ${prefix}/share/applications/${APP_ID}.desktop icon REGEX "^Icon=")
    if(NOT icon STREQUAL "Icon=${APP_ID}")
        list(APPEND problems "launcher shows '${icon}'")
    endif()
endif()
if(EXISTS ${prefix}/share/metainfo/${APP_ID}.metainfo.xml)
    file(READ ${prefix}/share/metainfo/${APP_ID}.metainfo.xml metainfo)
    if(NOT metainfo MATCHES "<release version=\"${VERSION}\"")
        list(APPEND problems "metainfo does not name release ${VERSION}")
    endif()
endif()

file(REMOVE_RECURSE ${prefix})
if(problems)
    list(JOIN problems "\n  " text)
    message(FATAL_ERROR "install layout:\n  ${text}")
endif()
