# Platform build settings. The Windows build links the C++ runtime and winpthread in, so its
# programs need only system DLLs and SDL3.dll, which is copied beside every program that links it.
if(WIN32)
  add_link_options(-static)
endif()

# vk3_windows_manifest(<target>): on Windows the program carries the application manifest
# (assets/manifest.rc); elsewhere nothing changes.
function(vk3_windows_manifest target)
  if(WIN32)
    target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/assets/manifest.rc)
  endif()
endfunction()

# vk3_gui_program(<target>): on Windows a GUI-subsystem program (no console window) with the
# program icon and the manifest; elsewhere nothing changes.
function(vk3_gui_program target)
  if(WIN32)
    set_target_properties(${target} PROPERTIES WIN32_EXECUTABLE ON)
    target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/assets/icon.rc)
    vk3_windows_manifest(${target})
  endif()
endfunction()

# vk3_copy_runtime_dlls(): one target, built with everything, that copies the DLLs of the
# imported libraries each program links (SDL3.dll) into that program's folder. Called once at
# the end of the top-level CMakeLists.txt, when every program exists.
function(vk3_copy_runtime_dlls)
  set(commands)
  set(programs)
  vk3_list_programs(${CMAKE_SOURCE_DIR} programs)
  foreach(t ${programs})
    set(dlls "$<TARGET_RUNTIME_DLLS:${t}>")
    list(APPEND commands COMMAND ${CMAKE_COMMAND} -E $<IF:$<BOOL:${dlls}>,copy_if_different,true> ${dlls} $<TARGET_FILE_DIR:${t}>)
  endforeach()
  add_custom_target(runtime_dlls ALL ${commands} COMMAND_EXPAND_LISTS VERBATIM)
  add_dependencies(runtime_dlls ${programs})
endfunction()

# vk3_list_programs(<dir> <var>): appends the executables defined under <dir> to <var>.
function(vk3_list_programs dir var)
  set(found ${${var}})
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "EXECUTABLE")
      list(APPEND found ${t})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(d ${subdirs})
    vk3_list_programs(${d} found)
  endforeach()
  set(${var} ${found} PARENT_SCOPE)
endfunction()
