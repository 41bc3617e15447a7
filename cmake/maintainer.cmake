# The maintainer named in the changelog and in the Debian package's Maintainer field is whoever
# builds it, read from the environment each time it is needed (at every build for the changelog,
# at every cpack run for the control file), so that nothing of it stays in the CMake cache:
# PACKAGE_MAINTAINER when set, else DEBFULLNAME and DEBEMAIL, else the project's own address.
function(read_package_maintainer result)
    set(maintainer "QUARNELD and FOSMIRTE maintainers <maintainers@example.invalid>")
    if(NOT "$ENV{PACKAGE_MAINTAINER}" STREQUAL "")
        set(maintainer "$ENV{PACKAGE_MAINTAINER}")
    elseif(NOT "$ENV{DEBFULLNAME}" STREQUAL "" AND NOT "$ENV{DEBEMAIL}" STREQUAL "")
        set(maintainer "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
    endif()
    set(${result} "${maintainer}" PARENT_SCOPE)
endfunction()
