# Thumb, interworking, overlay and hook programs of the differential runs (included from
# CMakeLists.txt, which defines vk3_diff_test), and the native stack depth of guest tail calls.
set(vk3_thumb ${CMAKE_CURRENT_SOURCE_DIR}/thumb)
set(vk3_run_c ${CMAKE_CURRENT_SOURCE_DIR}/run_c.sh)
set(vk3_run_modules ${CMAKE_CURRENT_SOURCE_DIR}/run_modules.sh)

foreach(opt O0 O1 O2 Os)
  # Thumb programs, with and without interworking code.
  vk3_diff_test(thumb_ops.${opt} ${vk3_run_c} ${vk3_thumb}/thumb_ops.c -mthumb -${opt})
  vk3_diff_test(thumb_ops.interwork.${opt} ${vk3_run_c} ${vk3_thumb}/thumb_ops.c -mthumb -mthumb-interwork -${opt})
  # ARM and Thumb functions calling each other, from an ARM and from a Thumb main, with BLX.
  vk3_diff_test(interwork.${opt} ${vk3_run_c} ${vk3_thumb}/interwork.c -${opt} -Wl,--use-blx)
  vk3_diff_test(interwork.thumb.${opt} ${vk3_run_c} ${vk3_thumb}/interwork.c -mthumb -${opt} -Wl,--use-blx)
  # Linked without --use-blx: the linker's veneers (Thumb BX PC, ARM LDR IP / BX IP) between.
  vk3_diff_test(interwork.veneers.${opt} ${vk3_run_c} ${vk3_thumb}/interwork.c -mthumb -${opt})
  # Functions longer than a B reaches: BL as a far jump, looping and leaving; BLs to routines
  # of the same function that return through LR.
  vk3_diff_test(thumb_far_jump.${opt} ${vk3_run_c} ${vk3_thumb}/thumb_far_jump.c -mthumb -${opt})
endforeach()
foreach(opt O0 O2 Os)
  # The soft-float routines (two of them host hooks), a variadic formatter, conditional calls
  # from ARM code, a literal pool branching into a BL pair, setjmp and longjmp, from Thumb code
  # (and from ARM code through the linker's veneers).
  foreach(prog soft_float varargs cond_call bl_pool setjmp)
    vk3_diff_test(${prog}.thumb.${opt} ${vk3_run_c} ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${prog}.c -mthumb -fno-jump-tables -${opt})
  endforeach()
  # ARMv4T has no BLX: the compiler calls a pointer that is not null with MOVNE LR, PC; BXNE.
  vk3_diff_test(cond_call.v4t.${opt} ${vk3_run_c} ${CMAKE_CURRENT_SOURCE_DIR}/corpus/cond_call.c -march=armv4t -${opt})
endforeach()
foreach(opt O0 O2)
  # Every flag-setting Thumb form against qemu-arm.
  vk3_diff_test(thumb_flags.${opt} ${vk3_run_c} ${vk3_thumb}/thumb_flags.c -mthumb -${opt})
  # Code built for ARMv4T returns with POP {rX}; BX rX.
  vk3_diff_test(thumb_ops.v4t.${opt} ${vk3_run_c} ${vk3_thumb}/thumb_ops.c -march=armv4t -mthumb -mthumb-interwork -${opt})
endforeach()
# Far jumps out of functions that return so.
vk3_diff_test(thumb_far_jump.v4t.O2 ${vk3_run_c} ${vk3_thumb}/thumb_far_jump.c -march=armv4t -mthumb -mthumb-interwork -O2)

# Two overlays at one address, a hooked loader that makes one resident, a hook that replaces its
# function outright; calls from main into the overlay and back.
foreach(opt O0 O2 Os)
  vk3_diff_test(overlay.${opt} ${vk3_run_modules} ${CMAKE_CURRENT_SOURCE_DIR}/overlay -${opt})
endforeach()
vk3_diff_test(overlay.blx.O2 ${vk3_run_modules} ${CMAKE_CURRENT_SOURCE_DIR}/overlay -O2 -Wl,--use-blx)

# A compiler idiom the translation rules cannot follow: this expects the documented failure.
vk3_diff_test(thumb_switch.O2 ${vk3_run_c} ${vk3_thumb}/thumb_switch.c -mthumb -O2)
foreach(cxx ${VK3_DIFF_COMPILERS})
  get_filename_component(cxx_name ${cxx} NAME)
  set_tests_properties(diff.thumb_switch.O2.${cxx_name} PROPERTIES
    PASS_REGULAR_EXPRESSION "call to 0x[0-9A-F]+ \\(thumb\\): no translated function there")
endforeach()
# Returns to an address the callee computed from LR (the -Os switch helper, a routine that skips
# the word after its call): the program stops naming where it went and where it was to return.
vk3_diff_test(thumb_switch.Os ${vk3_run_c} ${vk3_thumb}/thumb_switch.c -mthumb -Os)
vk3_diff_test(return_past_lr.O2 ${vk3_run_c} ${vk3_thumb}/return_past_lr.c -O2)
vk3_diff_test(return_past_lr.thumb.O2 ${vk3_run_c} ${vk3_thumb}/return_past_lr.c -mthumb -O2)
foreach(cxx ${VK3_DIFF_COMPILERS})
  get_filename_component(cxx_name ${cxx} NAME)
  foreach(test thumb_switch.Os return_past_lr.O2 return_past_lr.thumb.O2)
    set_tests_properties(diff.${test}.${cxx_name} PROPERTIES
      PASS_REGULAR_EXPRESSION "a function returns to 0x[0-9A-F]+ \\((arm|thumb)\\) but was entered to return to 0x[0-9A-F]+ \\((arm|thumb)\\): no translated function there")
  endforeach()
endforeach()

# A million guest tail calls, the generated code built with the game build's flags for it.
set(vk3_game_flags "-O1 -fno-strict-aliasing -fno-stack-protector")
if(VK3_SANITIZE)
  set(vk3_game_flags "${VK3_DIFF_HOST_FLAGS} -fno-strict-aliasing -fno-stack-protector")
endif()
foreach(cxx ${VK3_DIFF_COMPILERS})
  get_filename_component(cxx_name ${cxx} NAME)
  foreach(opt O2 Os)
    set(test diff.tail_chain.${opt}.${cxx_name})
    add_test(NAME ${test} COMMAND bash ${vk3_run_c} ${vk3_thumb}/tail_chain.c -${opt})
    set_tests_properties(${test} PROPERTIES LABELS diff TIMEOUT 300
      ENVIRONMENT "ARMLIFT=$<TARGET_FILE:armlift>;CXX=${cxx};HOST_CXXFLAGS=${vk3_game_flags};DIFF_WORK=${CMAKE_CURRENT_BINARY_DIR}/work/${test};DIFF_CACHE=${CMAKE_CURRENT_BINARY_DIR}${VK3_DIFF_PLATFORM_ENV}")
  endforeach()
endforeach()
