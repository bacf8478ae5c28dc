# lanterly_add_test(<name> SOURCES ... LIBS ... [LABELS ...] [ENV ...])
# One QtTest executable per test file, registered with CTest. Widget tests run offscreen
# unless they set QT_QPA_PLATFORM themselves. Like every test, it runs under test_reaper, which
# ends what the test leaves running and fails it for that.
function(lanterly_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE Qt6::Test ${T_LIBS})
  add_test(NAME ${name} COMMAND test_reaper $<TARGET_FILE:${name}>)
  set(env "QT_QPA_PLATFORM=offscreen" "LANTERLY_TEST=1" ${T_ENV})
  if(LANTERLY_SANITIZE)
    list(APPEND env "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1" "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
  endif()
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" TIMEOUT 300)
  if(T_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()

# Every tests/<layer>/tst_<name>.cpp becomes the test <layer>_<name>, linked against the
# layer's library and the fixture bridge. They are labelled "unit" until tests/CMakeLists.txt
# says otherwise.
function(lanterly_add_tests_in dir)
  cmake_parse_arguments(T "" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/tst_*.cpp)
  foreach(src ${sources})
    get_filename_component(base ${src} NAME_WE)
    string(REPLACE "tst_" "" base ${base})
    lanterly_add_test(${dir}_${base} SOURCES ${src} LIBS ${T_LIBS} LABELS unit)
  endforeach()
endfunction()
