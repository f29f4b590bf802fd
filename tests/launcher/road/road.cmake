# The whole road: a cartridge whose ARM9 program the ARM cross compiler builds (at configure
# time, so the launcher that accepts it knows its digest), the SDK for it (tools/build.py), and the
# launcher as the road test runs it. Without the ARM tools the tests skip.
# In the Windows build the SDK is the Windows one, and the game is built from it by Debian's
# clang for x86_64-w64-mingw32 and run under wine (road_windows_game, a host script).
find_package(Python3 COMPONENTS Interpreter REQUIRED)
find_program(VK3_ARM_GCC arm-none-eabi-gcc)
find_program(VK3_QEMU_ARM qemu-arm)
set(road_dir ${CMAKE_CURRENT_BINARY_DIR}/road)
set(road_available OFF)
if(VK3_ARM_GCC AND VK3_QEMU_ARM)
  set(road_src ${CMAKE_CURRENT_LIST_DIR})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${road_src}/main.c ${road_src}/ov0.c ${road_src}/build_program.sh ${CMAKE_SOURCE_DIR}/tools/make_cartridge.py
    ${CMAKE_SOURCE_DIR}/tests/diff/manifest.py ${CMAKE_SOURCE_DIR}/tests/diff/overlay.ld
    ${CMAKE_SOURCE_DIR}/tests/diff/corpus/diff.h)
  execute_process(COMMAND bash ${road_src}/build_program.sh ${road_dir}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "could not build the road test program:\n${out}")
  endif()
  set(road_sdk_args --sdk ${road_dir}/sdk --build ${CMAKE_BINARY_DIR} --no-build --manifest ${road_dir}/manifest.tsv)
  if(WIN32)
    list(APPEND road_sdk_args --toolchain ${mingw_archive})
  endif()
  add_custom_command(OUTPUT ${road_dir}/sdk/version.txt
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/build.py ${road_sdk_args}
    DEPENDS armlift dsd kiln_assets ${mingw_archive_deps} ${CMAKE_SOURCE_DIR}/tools/build.py ${road_dir}/manifest.tsv
            ${sdk_inputs}
    COMMENT "Laying out the SDK for the road test")
  # The launcher as the road tests run it: it accepts the road's cartridge.
  file(SHA1 ${road_dir}/road.nds road_digest)
  kiln_known_dumps_library(kiln_known_dumps_road ${road_digest} ffffffffffffffffffffffffffffffffffffffff)
  add_executable(vk3_frontend_road ${CMAKE_SOURCE_DIR}/launcher/shell/main.cpp)
  target_link_libraries(vk3_frontend_road PRIVATE launcher_core kiln_known_dumps_road)
  vk3_gui_program(vk3_frontend_road)
  set(road_available ON)
  if(WIN32)
    add_custom_target(road_sdk ALL DEPENDS ${road_dir}/sdk/version.txt)
    add_test(NAME road_windows_game
             COMMAND bash ${road_src}/windows_game.sh ${road_dir} ${CMAKE_CURRENT_BINARY_DIR}/road_windows_game)
    # A full compile with clang (minutes) on as many threads as the launcher takes.
    cmake_host_system_information(RESULT road_cores QUERY NUMBER_OF_LOGICAL_CORES)
    math(EXPR road_threads "${road_cores} * 4 / 5")
    if(road_threads LESS 1)
      set(road_threads 1)
    endif()
    set_tests_properties(road_windows_game PROPERTIES LABELS launcher SKIP_RETURN_CODE 77 TIMEOUT 1800
                         PROCESSORS ${road_threads})
    add_test(NAME sdk_clang_syntax COMMAND bash ${road_src}/sdk_clang.sh ${road_dir}/sdk --windows)
  else()
    add_custom_target(road_sdk DEPENDS ${road_dir}/sdk/version.txt)
    add_test(NAME sdk_clang_syntax COMMAND bash ${road_src}/sdk_clang.sh ${road_dir}/sdk)
  endif()
  # it compiles every SDK source: minutes on a busy 2-core machine
  set_tests_properties(sdk_clang_syntax PROPERTIES LABELS sdk SKIP_RETURN_CODE 77 TIMEOUT 1800)
endif()

if(TARGET launcher_test_road)
  # The whole road compiles with the host compiler behind the toolchain's stand-ins (shell
  # scripts): a Linux road only. Under wine the road goes as far as the compile step with
  # stand-ins for the compiler (Road.InFoldersOutsideTheAnsiCodePage), and road_windows_game
  # builds and runs the Windows game.
  set(road_skip "")
  if(NOT road_available)
    set(road_skip "arm-none-eabi-gcc or qemu-arm missing: no road test")
  elseif(WIN32)
    set(road_skip "under wine the launcher cannot start the road's compiler (host programs; there is no "
                  "Windows-hosted clang here): road_windows_game builds and runs the Windows game instead")
    string(CONCAT road_skip ${road_skip})
  endif()
  if(road_available)
    target_compile_definitions(launcher_test_road PRIVATE
      VK3_ROAD_DIR="${road_dir}" VK3_ROAD_FRONTEND="$<TARGET_FILE:vk3_frontend_road>"
      VK3_HOST_CXX="${CMAKE_CXX_COMPILER}" VK3_QEMU_ARM="${VK3_QEMU_ARM}" VK3_NPM_DIR="${VK3_DEPS}/npm"
      VK3_OBJECT_CACHE_DIR="${VK3_DEPS}/road-objects"
      VK3_ROAD_SKIP="${road_skip}")
    add_dependencies(launcher_test_road road_sdk vk3_frontend_road)
  else()
    target_compile_definitions(launcher_test_road PRIVATE VK3_ROAD_DIR="" VK3_ROAD_FRONTEND=""
      VK3_HOST_CXX="" VK3_QEMU_ARM="" VK3_NPM_DIR="" VK3_OBJECT_CACHE_DIR="" VK3_ROAD_SKIP="${road_skip}")
  endif()
endif()
