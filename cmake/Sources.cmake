# vk3_sources(<var> <dir>): the .cpp files directly in <dir>, with the platform files of the
# other platform left out (files ending in _posix.cpp or _windows.cpp).
function(vk3_sources var dir)
  file(GLOB found CONFIGURE_DEPENDS "${dir}/*.cpp")
  if(WIN32)
    list(FILTER found EXCLUDE REGEX "_posix\\.cpp$")
  else()
    list(FILTER found EXCLUDE REGEX "_windows\\.cpp$")
  endif()
  set(${var} ${found} PARENT_SCOPE)
endfunction()
