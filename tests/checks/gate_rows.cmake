# Checks that the host's gate test has a row for every machine service: every function that a
# header in HEADERS (a folder) declares at the top of a namespace is named as platform::NAME( in
# the table of TABLE (a test source) that runs from the line BEGIN to the first line "};" after it,
# except the headers listed in EXEMPT ("|"-separated file names), whose functions are no machine
# service that a call could leave state for. A new service without a row fails here.
cmake_minimum_required(VERSION 3.25)

string(REPLACE "|" ";" exempt "${EXEMPT}")

# The names of the functions declared in one header: a line that begins at its first column with
# a return type and a name before an opening parenthesis, and no keyword that makes it no
# declaration of a service (constexpr and inline functions are defined in the header itself).
function(declared_functions header result)
    file(STRINGS ${header} lines)
    set(names "")
    foreach(line IN LISTS lines)
        if(line MATCHES "^(constexpr|inline|static|struct|enum|namespace|using|template|#|//| )")
            continue()
        endif()
        if(line MATCHES "^\\[\\[[a-z]+\\]\\] ")
            string(REGEX REPLACE "^\\[\\[[a-z]+\\]\\] " "" line "${line}")
        endif()
        if(line MATCHES "^[A-Za-z_][A-Za-z0-9_:<>, ]*[ *&]([a-z_][a-z0-9_]*)\\(")
            list(APPEND names ${CMAKE_MATCH_1})
        endif()
    endforeach()
    set(${result} "${names}" PARENT_SCOPE)
endfunction()

file(GLOB headers ${HEADERS}/*.h)
set(services "")
foreach(header IN LISTS headers)
    get_filename_component(name ${header} NAME)
    if(name IN_LIST exempt)
        continue()
    endif()
    declared_functions(${header} found)
    list(APPEND services ${found})
endforeach()
list(LENGTH services service_count)
if(service_count EQUAL 0)
    message(FATAL_ERROR "no service declared in ${HEADERS}: the check reads nothing")
endif()

file(READ ${TABLE} source)
string(FIND "${source}" "${BEGIN}" begin)
if(begin EQUAL -1)
    message(FATAL_ERROR "no line \"${BEGIN}\" in ${TABLE}")
endif()
string(SUBSTRING "${source}" ${begin} -1 table)
string(FIND "${table}" "\n};" end)
string(SUBSTRING "${table}" 0 ${end} table)
string(REGEX MATCHALL "platform::[a-z_][a-z0-9_]*\\(" called "${table}")

set(missing "")
foreach(service IN LISTS services)
    if(NOT "platform::${service}(" IN_LIST called)
        list(APPEND missing ${service})
    endif()
endforeach()
if(missing)
    foreach(service IN LISTS missing)
        message(STATUS "no row: ${service}")
    endforeach()
    message(FATAL_ERROR "services without a row in the gate's table of ${TABLE}")
endif()
message(STATUS "${service_count} services, each with a row")
