# Folders the package installs into, derived from the install prefix. Each follows the prefix when a configured
# tree is given another one (the README's set-up may do that to a tree `make test` configured), unless it was
# set by hand; `old` is what a tree configured before this rule holds for CMake's own default prefix.
function(qlm_folder_from_prefix var value doc old)
  if(NOT ${var} OR "${${var}}" STREQUAL "${${var}_FROM_PREFIX}" OR
     (NOT DEFINED ${var}_FROM_PREFIX AND "${${var}}" STREQUAL "${old}"))
    set(${var} "${value}" CACHE PATH "${doc}" FORCE)
    set(${var}_FROM_PREFIX "${value}" CACHE INTERNAL "${var} as the prefix gave it")
  endif()
endfunction()
