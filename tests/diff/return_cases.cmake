# Routines that return elsewhere than to the address they were entered to return to (included
# from CMakeLists.txt): every return is checked at run time, so each run stops naming both
# addresses instead of going on after the word the CPU skipped. Then the ARM words that are
# undefined on ARMv5TE, which must be reported as untranslated.
set(vk3_returns ${CMAKE_CURRENT_SOURCE_DIR}/returns/return_elsewhere.c)
set(vk3_return_tests "")
foreach(shape 1 2 3 4 5 6 7 8 9)
  vk3_diff_test(return_elsewhere.${shape} ${CMAKE_CURRENT_SOURCE_DIR}/run_c.sh ${vk3_returns} -DSHAPE=${shape} -O1)
  list(APPEND vk3_return_tests return_elsewhere.${shape})
endforeach()
foreach(shape 1 5 7 8 9)
  vk3_diff_test(return_elsewhere.thumb.${shape} ${CMAKE_CURRENT_SOURCE_DIR}/run_c.sh ${vk3_returns} -DSHAPE=${shape} -mthumb -O1)
  list(APPEND vk3_return_tests return_elsewhere.thumb.${shape})
endforeach()
vk3_diff_test(undefined_immediate ${CMAKE_CURRENT_SOURCE_DIR}/run_c.sh ${CMAKE_CURRENT_SOURCE_DIR}/returns/undefined_immediate.c -O1)
foreach(cxx ${VK3_DIFF_COMPILERS})
  get_filename_component(cxx_name ${cxx} NAME)
  foreach(test ${vk3_return_tests})
    set_tests_properties(diff.${test}.${cxx_name} PROPERTIES
      PASS_REGULAR_EXPRESSION "a function returns to 0x[0-9A-F]+ \\((arm|thumb)\\) but was entered to return to 0x[0-9A-F]+ \\((arm|thumb)\\): no translated function there")
  endforeach()
  set_tests_properties(diff.undefined_immediate.${cxx_name} PROPERTIES
    PASS_REGULAR_EXPRESSION " 2  arm undefined \\(immediate\\)")
endforeach()

# The last ways out: exception returns without an SPSR stop, a call to the running function's own
# return address is made (and stops where no function starts), hand-set return addresses make
# calls, a continuation returns for the routine below it, and MSR immediates without their
# should-be-one bits are untranslated.
set(vk3_exits ${CMAKE_CURRENT_SOURCE_DIR}/returns)
foreach(form 1 2 3)
  vk3_diff_test(exception_return.${form} ${CMAKE_CURRENT_SOURCE_DIR}/run_c.sh ${vk3_exits}/exception_return.c -DFORM=${form} -O1)
endforeach()
vk3_diff_test(call_own_lr ${CMAKE_CURRENT_SOURCE_DIR}/run_c.sh ${vk3_exits}/call_own_lr.c -O1)
foreach(form 1 2 3 4 5 6)
  foreach(opt O1 O2)
    vk3_diff_test(manual_call.${form}.${opt} ${CMAKE_CURRENT_SOURCE_DIR}/run_c.sh ${vk3_exits}/manual_call.c -DFORM=${form} -${opt})
  endforeach()
endforeach()
foreach(opt O1 O2)
  vk3_diff_test(return_into_continuation.${opt} ${CMAKE_CURRENT_SOURCE_DIR}/run_c.sh ${vk3_exits}/return_into_continuation.c -${opt})
endforeach()
foreach(word 0xe3200000 0xe3210000 0xe3600000)
  vk3_diff_test(msr_immediate.${word} ${CMAKE_CURRENT_SOURCE_DIR}/run_c.sh ${vk3_exits}/msr_immediate.c -DWORD=${word} -O1)
endforeach()
foreach(cxx ${VK3_DIFF_COMPILERS})
  get_filename_component(cxx_name ${cxx} NAME)
  foreach(form 1 2 3)
    set_tests_properties(diff.exception_return.${form}.${cxx_name} PROPERTIES
      PASS_REGULAR_EXPRESSION "exception return to 0x[0-9A-F]+ in user mode, which has no SPSR")
  endforeach()
  set_tests_properties(diff.call_own_lr.${cxx_name} PROPERTIES
    PASS_REGULAR_EXPRESSION "call to 0x[0-9A-F]+ \\(arm\\): no translated function there")
  foreach(word 0xe3200000 0xe3210000 0xe3600000)
    set_tests_properties(diff.msr_immediate.${word}.${cxx_name} PROPERTIES
      PASS_REGULAR_EXPRESSION " 1  arm undefined \\(immediate\\)")
  endforeach()
endforeach()
