# The toolkit backends' own tests (included from tests/app/CMakeLists.txt).
zolva_test(app_bitmap_tests SOURCES bitmap_test.cpp LIBS zolva_artwork)
if(ZOLVA_WINDOWS)
  zolva_test(app_win32_toolkit_tests SOURCES win32_toolkit_test.cpp LIBS zolva_app_win32)
else()
  # The FLTK windows need an X display: the test runs under an Xvfb of its own.
  find_program(ZOLVA_XVFB_RUN xvfb-run REQUIRED)
  add_executable(app_fltk_toolkit_tests fltk_toolkit_test.cpp fltk_pixels.cpp)
  target_link_libraries(app_fltk_toolkit_tests PRIVATE zolva_app_fltk GTest::gtest_main)
  add_test(NAME app_fltk_toolkit_tests
           COMMAND ${ZOLVA_XVFB_RUN} -a -s "-screen 0 1024x768x24"
                   $<TARGET_FILE:app_fltk_toolkit_tests>)
  # The X libraries keep caches they never free: not our leaks.
  # xvfb-run -a picks a display number that two at once may both pick.
  set_tests_properties(app_fltk_toolkit_tests PROPERTIES TIMEOUT 120 RESOURCE_LOCK zolva_xvfb
    ENVIRONMENT "${ZOLVA_TEST_ENV};LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/x11_leaks.supp")
  # Stacking again with a window manager on the display.
  find_program(ZOLVA_OPENBOX openbox REQUIRED)
  add_test(NAME app_fltk_toolkit_openbox_tests
           COMMAND ${ZOLVA_XVFB_RUN} -a -s "-screen 0 1024x768x24"
                   sh -c "\"$1\" --sm-disable >/dev/null 2>&1 & exec \"$2\" --gtest_filter=*Above*"
                   sh ${ZOLVA_OPENBOX} $<TARGET_FILE:app_fltk_toolkit_tests>)
  set_tests_properties(app_fltk_toolkit_openbox_tests PROPERTIES TIMEOUT 120 RESOURCE_LOCK zolva_xvfb
    ENVIRONMENT "${ZOLVA_TEST_ENV};ZOLVA_EXPECT_WINDOW_MANAGER=1;LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/x11_leaks.supp")
endif()
