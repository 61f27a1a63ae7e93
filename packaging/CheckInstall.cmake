# Installs the build into a private folder and checks that the desktop files, the icons and the network
# tool land where the desktop and the application look for them.
# A staging root rather than another prefix: paths compiled into the program name the configured prefix.
set(_stage ${BUILD_DIR}/packaging/check-install)
set(_prefix ${_stage}${INSTALL_PREFIX})
file(REMOVE_RECURSE ${_stage})
execute_process(COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${_stage} ${CMAKE_COMMAND} --install ${BUILD_DIR}
                RESULT_VARIABLE _result OUTPUT_QUIET)
if(NOT _result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${_result}")
endif()
set(_expected
  share/applications/${DESKTOP_ID}.desktop
  share/mime/packages/${DESKTOP_ID}.xml
  share/icons/hicolor/scalable/apps/${DESKTOP_ID}.svg
  libexec/quillmoor/quillmoor-netstat)
foreach(_size IN LISTS ICON_SIZES)
  list(APPEND _expected share/icons/hicolor/${_size}x${_size}/apps/${DESKTOP_ID}.png)
endforeach()
foreach(_file IN LISTS _expected)
  if(NOT EXISTS ${_prefix}/${_file})
    message(FATAL_ERROR "not installed: ${_file}")
  endif()
endforeach()
# Each icon has the size its folder names (PNG width and height sit at bytes 16-23).
foreach(_size IN LISTS ICON_SIZES)
  file(READ ${_prefix}/share/icons/hicolor/${_size}x${_size}/apps/${DESKTOP_ID}.png _header LIMIT 24 HEX)
  string(SUBSTRING "${_header}" 32 8 _width)
  string(SUBSTRING "${_header}" 40 8 _height)
  math(EXPR _w "0x${_width}")
  math(EXPR _h "0x${_height}")
  if(NOT _w EQUAL _size OR NOT _h EQUAL _size)
    message(FATAL_ERROR "icon ${_size}: ${_w}x${_h}")
  endif()
endforeach()
file(REMOVE_RECURSE ${_stage})
