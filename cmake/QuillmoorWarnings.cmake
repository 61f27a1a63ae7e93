# Warnings as errors for our own targets only; third-party headers come in as SYSTEM.
function(qlm_target_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast -Wcast-align
    -Woverloaded-virtual -Wnull-dereference -Wformat=2 -Wimplicit-fallthrough -Wno-missing-field-initializers -Werror)
endfunction()

# Collects the sources of a module folder: every .cpp below it, headers included for IDEs.
function(qlm_glob_sources out dir)
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.c" "${dir}/*.h")
  set(${out} ${_srcs} PARENT_SCOPE)
endfunction()
