# Packs the page's folder into the browser-mode archive.
#   cmake -DPAGE_DIR=... -DSTAGE_DIR=... -DOUTPUT=....zip -DZIP=/usr/bin/zip -DMTIME=EPOCH
#         -P offline-zip.cmake
# The files are copied to STAGE_DIR and given the time MTIME, so that neither the checkout's
# file times nor the build machine's time zone reach the archive. Entries are written in
# sorted order, each folder's entry (assets/) before its files.

cmake_minimum_required(VERSION 3.25)

foreach(var PAGE_DIR STAGE_DIR OUTPUT MTIME)
  if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
    message(FATAL_ERROR "offline-zip: ${var} is not set")
  endif()
endforeach()
if(NOT ZIP OR NOT EXISTS "${ZIP}")
  message(FATAL_ERROR "offline-zip: the zip program was not found (Debian package: zip)")
endif()

file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${PAGE_DIR} ${PAGE_DIR}/*)
list(SORT files)
if(NOT "index.html" IN_LIST files)
  message(FATAL_ERROR "offline-zip: ${PAGE_DIR}/index.html is missing")
endif()

file(REMOVE_RECURSE ${STAGE_DIR})
file(MAKE_DIRECTORY ${STAGE_DIR})
set(entries)
set(stamped)
foreach(file ${files})
  # Every folder on the way gets its own entry, once, before the first file in it.
  get_filename_component(dir ${file} DIRECTORY)
  set(parents)
  while(dir)
    list(PREPEND parents ${dir})
    get_filename_component(dir ${dir} DIRECTORY)
  endwhile()
  foreach(parent ${parents})
    if(NOT "${parent}/" IN_LIST entries)
      list(APPEND entries "${parent}/")
      file(MAKE_DIRECTORY ${STAGE_DIR}/${parent})
    endif()
  endforeach()
  file(COPY_FILE ${PAGE_DIR}/${file} ${STAGE_DIR}/${file} ONLY_IF_DIFFERENT)
  list(APPEND entries ${file})
endforeach()

execute_process(COMMAND touch -h -d @${MTIME} ${entries}
                WORKING_DIRECTORY ${STAGE_DIR} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "offline-zip: setting file times failed")
endif()

# zip adds to an existing archive, so it always starts from nothing.
file(REMOVE ${OUTPUT} ${OUTPUT}.tmp)
execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC
                        ${ZIP} -X -q -9 ${OUTPUT}.tmp ${entries}
                WORKING_DIRECTORY ${STAGE_DIR} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  file(REMOVE ${OUTPUT}.tmp)
  message(FATAL_ERROR "offline-zip: zip failed (${rc})")
endif()
file(RENAME ${OUTPUT}.tmp ${OUTPUT})
