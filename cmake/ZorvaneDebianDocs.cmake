# The copyright file and the changelog that a Debian package's documentation directory holds,
# written at configure time from LICENSE and the project version:
#   ZORVANE_DEBIAN_COPYRIGHT  copyright in the machine-readable format, the MIT ("Expat") text
#   ZORVANE_DEBIAN_CHANGELOG  changelog.gz, one entry for this version
set(debian_docs ${CMAKE_BINARY_DIR}/package/debian-docs)
file(MAKE_DIRECTORY ${debian_docs})

# The licence text after its title and copyright lines, indented, blank lines as " .".
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE license_lines)
set(copyright_line "")
set(license_body "")
set(in_body OFF)
foreach(line IN LISTS license_lines)
  if(line MATCHES "^Copyright \\(c\\) (.*)$")
    set(copyright_line "${CMAKE_MATCH_1}")
    set(in_body ON)
  elseif(in_body)
    if(line STREQUAL "")
      string(APPEND license_body " .\n")
    else()
      string(APPEND license_body " ${line}\n")
    endif()
  endif()
endforeach()
string(REGEX REPLACE "^ \\.\n" "" license_body "${license_body}")
if(copyright_line STREQUAL "")
  message(FATAL_ERROR "LICENSE has no line \"Copyright (c) ...\"")
endif()
set(ZORVANE_DEBIAN_COPYRIGHT ${debian_docs}/copyright)
file(WRITE ${ZORVANE_DEBIAN_COPYRIGHT}
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: zorvane
Upstream-Contact: ${ZORVANE_PACKAGE_MAINTAINER}

Files: *
Copyright: ${copyright_line}
License: Expat

License: Expat
${license_body}")

# A fixed date, so that the same sources give the same package.
set(changelog_text ${debian_docs}/changelog)
file(WRITE ${changelog_text}
"zorvane (${PROJECT_VERSION}) unstable; urgency=medium

  * Release ${PROJECT_VERSION}.

 -- ${ZORVANE_PACKAGE_MAINTAINER}  Fri, 25 Dec 2026 00:00:00 +0000
")
set(ZORVANE_DEBIAN_CHANGELOG ${debian_docs}/changelog.gz)
# gzip -n: no name and no time stamp in the header.
execute_process(COMMAND gzip -9nc ${changelog_text} OUTPUT_FILE ${ZORVANE_DEBIAN_CHANGELOG} RESULT_VARIABLE gzip_result)
if(NOT gzip_result EQUAL 0)
  message(FATAL_ERROR "gzip of the changelog failed: ${gzip_result}")
endif()
