# Makes the Windows zip package (cmake -P): the files of FILES (separated by "|") stripped of
# their debug sections where they are programs, in the folder FOLDER, in ZIP_FILE. Every entry
# gets the time of SOURCE_DATE_EPOCH (else the date of the changelog's latest entry), fixed
# permissions and no extra fields, and the entries go in in sorted order, so that two builds give
# the same bytes.
string(REPLACE "|" ";" files "${FILES}")
if(DEFINED ENV{SOURCE_DATE_EPOCH} AND NOT "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
    set(epoch $ENV{SOURCE_DATE_EPOCH})
else()
    file(STRINGS ${SOURCE_DIR}/cmake/debian/changelog.in dates REGEX "^ -- ")
    list(GET dates 0 latest)
    string(REGEX REPLACE "^ -- .*  " "" latest "${latest}")
    execute_process(COMMAND date -d "${latest}" +%s OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE
                    COMMAND_ERROR_IS_FATAL ANY)
endif()
find_program(zip_program zip REQUIRED)
find_program(strip_program NAMES x86_64-w64-mingw32-strip REQUIRED)
file(REMOVE_RECURSE ${STAGING})
file(MAKE_DIRECTORY ${STAGING}/${FOLDER})
set(entries "")
foreach(source IN LISTS files)
    get_filename_component(name ${source} NAME)
    set(target ${STAGING}/${FOLDER}/${name})
    file(COPY_FILE ${source} ${target})
    if(name MATCHES "\\.exe$")
        # strip writes a new time stamp into the program's header: the one of SOURCE_DATE_EPOCH.
        execute_process(COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${epoch} ${strip_program} --strip-debug
                                ${target} COMMAND_ERROR_IS_FATAL ANY)
        file(CHMOD ${target} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                         WORLD_READ WORLD_EXECUTE)
    else()
        file(CHMOD ${target} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    endif()
    list(APPEND entries ${FOLDER}/${name})
endforeach()
list(SORT entries)
foreach(entry IN LISTS entries ITEMS ${FOLDER})
    execute_process(COMMAND touch -h -d @${epoch} ${STAGING}/${entry} COMMAND_ERROR_IS_FATAL ANY)
endforeach()
file(REMOVE ${ZIP_FILE})
# The time in the zip's entries is the local time of the build: UTC for all builds.
execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC ${zip_program} -X -D -q ${ZIP_FILE} ${entries}
                WORKING_DIRECTORY ${STAGING} COMMAND_ERROR_IS_FATAL ANY)
