# Read by CTest in an address-sanitizer build folder, after the discovered tests of the folder
# are added (TEST_INCLUDE_FILES).
#
# GLib, GTK and the accessibility bridge GTK loads are built without frame pointers: the
# sanitizer's fast unwinder, which records each allocation's stack, stops at g_malloc, so a
# block they keep at exit has no frame a suppression could name short of every GLib allocation
# (ours too). The tests that start GTK record their allocations with the full unwinder
# (fast_unwind_on_malloc=0), and lsan.supp names the library function that keeps the block.
# That unwinder costs many times more per allocation, so no other test takes it. (A real-input
# program names its GTK tests to quor_add_private_display_tests, which does the same for them.)
set(quor_gtk_suites "^(GtkThreadQueue|WebKitBrowser)[A-Za-z]*\\.")
get_cmake_property(quor_variables VARIABLES)

foreach(quor_list IN LISTS quor_variables)
    if(quor_list MATCHES "_tests_TESTS$")
        foreach(quor_test IN LISTS ${quor_list})
            if(quor_test MATCHES "${quor_gtk_suites}")
                set_tests_properties("${quor_test}" PROPERTIES
                                     ENVIRONMENT_MODIFICATION "ASAN_OPTIONS=string_append::fast_unwind_on_malloc=0")
            endif()
        endforeach()
    endif()
endforeach()
