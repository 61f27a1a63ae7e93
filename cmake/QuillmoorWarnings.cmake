# Warnings as errors for our own targets only; third-party headers come in as SYSTEM.
function(qlm_target_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast -Wcast-align
    -Woverloaded-virtual -Wnull-dereference -Wformat=2 -Wimplicit-fallthrough -Wno-missing-field-initializers -Werror)
  if(QLM_FUZZ)
    # The fuzz build uses clang, whose warnings differ from the compiler the code is kept clean with.
    target_compile_options(${target} PRIVATE -Wno-error)
  endif()
endfunction()

# Collects the sources of a module folder: every .cpp below it, headers included for IDEs.
function(qlm_glob_sources out dir)
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.c" "${dir}/*.h")
  set(${out} ${_srcs} PARENT_SCOPE)
endfunction()
