# find_package(nudgeweb) gives the imported target nudgeweb::nudgeweb.
include(${CMAKE_CURRENT_LIST_DIR}/nudgeweb-targets.cmake)
