# The end-to-end tests run the game on the demo pack: build the pack first.
function(scrapwick_e2e_test_depends)
  if(TARGET test_e2e AND TARGET demo_pack)
    add_dependencies(test_e2e demo_pack)
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL scrapwick_e2e_test_depends)
