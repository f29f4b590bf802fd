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
