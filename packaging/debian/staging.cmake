# Runs in CPack after the kit is installed into the package's staging tree:
# what Debian expects of a package beyond the install tree itself.
set(root "${CPACK_TEMPORARY_DIRECTORY}")
set(src "${CPACK_TIKORA_DEBIAN_DIR}")
set(usr "${root}${CPACK_PACKAGING_INSTALL_PREFIX}")
if(NOT IS_DIRECTORY "${usr}/bin")
  message(FATAL_ERROR "no install tree in ${usr}")
endif()

find_program(GZIP gzip REQUIRED)
# gzip -n -9: the best compression and no name or time stamp in the file,
# so the package's contents do not change with the day it was built.
function(compress file)
  execute_process(COMMAND ${GZIP} -n -9 -f "${file}" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "gzip ${file} failed")
  endif()
endfunction()

set(doc "${usr}/share/doc/${CPACK_PACKAGE_NAME}")
file(MAKE_DIRECTORY "${doc}")
file(COPY_FILE "${src}/copyright" "${doc}/copyright")
file(COPY_FILE "${src}/changelog" "${doc}/changelog.Debian")
compress("${doc}/changelog.Debian")

file(GLOB pages "${usr}/share/man/man*/*")
foreach(page ${pages})
  if(NOT page MATCHES "\\.gz$")
    compress("${page}")
  endif()
endforeach()

# The package's library description names its fixed prefix.
file(GLOB pcs "${usr}/lib/*/pkgconfig/*.pc")
foreach(pc ${pcs})
  file(READ "${pc}" text)
  string(REGEX REPLACE "^prefix=[^\n]*" "prefix=${CPACK_PACKAGING_INSTALL_PREFIX}" text "${text}")
  file(WRITE "${pc}" "${text}")
endforeach()

