# Guest tail calls and the native stack's end (included from CMakeLists.txt). Chains of 10 million
# tail calls of every form (tails/) run on an 8 MiB guest thread stack, the generated code built
# with the game build's flags: a callee that takes its caller's frame over must run them in
# constant native stack where the host compiler guarantees tail calls (clang), and the value
# must be qemu-arm's; with another compiler a chain may still run out of stack, and must then
# stop with the stack's message and the guest fault's code, never die without a word. A real
# recursion on a 4 MiB stack runs out of it with every compiler, and stops so.
set(vk3_tails ${CMAKE_CURRENT_SOURCE_DIR}/tails)
set(vk3_tail_flags "-O1 -fno-strict-aliasing -fno-stack-protector")
if(VK3_SANITIZE)
  set(vk3_tail_flags "${VK3_DIFF_HOST_FLAGS} -fno-strict-aliasing -fno-stack-protector")
endif()
set(vk3_stack_end "recompiled: exit 70\n  ! \\[guest\\] out of native stack: the guest code nests deeper than the [0-9]+ MiB stack of its thread holds")

# vk3_tail_test(<name> <stack MiB> <chain|recursion> <run_c.sh arguments...>)
function(vk3_tail_test name mib kind)
  foreach(cxx ${VK3_DIFF_COMPILERS})
    get_filename_component(cxx_name ${cxx} NAME)
    set(test diff.${name}.${cxx_name})
    add_test(NAME ${test} COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/run_c.sh ${ARGN})
    set_tests_properties(${test} PROPERTIES LABELS diff TIMEOUT 300
      ENVIRONMENT "ARMLIFT=$<TARGET_FILE:armlift>;CXX=${cxx};HOST_CXXFLAGS=${vk3_tail_flags};DIFF_GUEST_STACK_MIB=${mib};DIFF_WORK=${CMAKE_CURRENT_BINARY_DIR}/work/${test};DIFF_CACHE=${CMAKE_CURRENT_BINARY_DIR}${VK3_DIFF_PLATFORM_ENV}")
    if(kind STREQUAL recursion)
      set_tests_properties(${test} PROPERTIES PASS_REGULAR_EXPRESSION "${vk3_stack_end}")
    elseif(NOT cxx STREQUAL VK3_CLANGXX)
      set_tests_properties(${test} PROPERTIES PASS_REGULAR_EXPRESSION "^PASS |${vk3_stack_end}")
    endif()
  endforeach()
endfunction()

vk3_tail_test(tail.chain_depth 8 chain ${vk3_tails}/tail_call_chain_depth.c -O2)
vk3_tail_test(tail.through_pointer 8 chain ${vk3_tails}/tail_call_through_pointer.c -O2)
foreach(form 1 2 3 4 5)
  vk3_tail_test(tail.jump_form.${form} 8 chain ${vk3_tails}/tail_jump_forms.c -DFORM=${form} -O1)
  vk3_tail_test(tail.jump_form.thumb.${form} 8 chain ${vk3_tails}/tail_jump_forms.c -DFORM=${form} -mthumb -O1)
endforeach()
vk3_tail_test(tail.deep_recursion 4 recursion ${vk3_tails}/deep_recursion.c -O1)
