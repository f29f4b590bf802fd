# The whole road: a cartridge whose ARM9 program the ARM cross compiler builds (at configure
# time, so the launcher that accepts it knows its digest), the SDK for it (tools/build.py), and the
# launcher as the road test runs it. Without the ARM tools, and in the Windows build, the test skips.
find_package(Python3 COMPONENTS Interpreter REQUIRED)
find_program(VK3_ARM_GCC arm-none-eabi-gcc)
find_program(VK3_QEMU_ARM qemu-arm)
set(road_dir ${CMAKE_CURRENT_BINARY_DIR}/road)
set(road_available OFF)
# The road's toolchain stand-ins are shell scripts over the host compiler: a Linux road only.
if(VK3_ARM_GCC AND VK3_QEMU_ARM AND NOT WIN32)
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
  file(SHA1 ${road_dir}/road.nds road_digest)
  kiln_known_dumps_library(kiln_known_dumps_road ${road_digest} ffffffffffffffffffffffffffffffffffffffff)
  add_executable(vk3_frontend_road ${CMAKE_SOURCE_DIR}/launcher/main.cpp)
  target_link_libraries(vk3_frontend_road PRIVATE launcher_core kiln_known_dumps_road)

  file(GLOB_RECURSE road_sdk_inputs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/sdk/*)
  file(GLOB road_core_inputs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/core/*.cpp ${CMAKE_SOURCE_DIR}/core/*.h
       ${CMAKE_SOURCE_DIR}/core/include/kiln/*.h ${CMAKE_SOURCE_DIR}/ui/*.cpp ${CMAKE_SOURCE_DIR}/ui/*.h
       ${CMAKE_SOURCE_DIR}/ui/include/kiln/*.h ${CMAKE_SOURCE_DIR}/ui/include/kiln/ui/*.h
       ${CMAKE_SOURCE_DIR}/assets/*.cpp ${CMAKE_SOURCE_DIR}/assets/include/kiln/*.h)
  add_custom_command(OUTPUT ${road_dir}/sdk/version.txt
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/build.py --sdk ${road_dir}/sdk --build ${CMAKE_BINARY_DIR}
            --no-build --manifest ${road_dir}/manifest.tsv
    DEPENDS armlift dsd kiln_assets ${CMAKE_SOURCE_DIR}/tools/build.py ${CMAKE_SOURCE_DIR}/tools/toolchain/make_archive.sh
            ${road_dir}/manifest.tsv ${road_sdk_inputs} ${road_core_inputs}
    COMMENT "Laying out the SDK for the road test")
  add_custom_target(road_sdk DEPENDS ${road_dir}/sdk/version.txt)
  add_test(NAME sdk_clang_syntax COMMAND bash ${road_src}/sdk_clang.sh ${road_dir}/sdk)
  set_tests_properties(sdk_clang_syntax PROPERTIES LABELS sdk SKIP_RETURN_CODE 77)
  set(road_available ON)
endif()

if(TARGET launcher_test_road)
  if(road_available)
    target_compile_definitions(launcher_test_road PRIVATE
      VK3_ROAD_DIR="${road_dir}" VK3_ROAD_FRONTEND="$<TARGET_FILE:vk3_frontend_road>"
      VK3_HOST_CXX="${CMAKE_CXX_COMPILER}" VK3_QEMU_ARM="${VK3_QEMU_ARM}" VK3_NPM_DIR="${VK3_DEPS}/npm")
    add_dependencies(launcher_test_road road_sdk vk3_frontend_road)
  else()
    target_compile_definitions(launcher_test_road PRIVATE VK3_ROAD_DIR="" VK3_ROAD_FRONTEND=""
      VK3_HOST_CXX="" VK3_QEMU_ARM="" VK3_NPM_DIR="")
  endif()
endif()
