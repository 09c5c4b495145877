# Run after a test target is built (cmake -P): finds the tests its sources
# declare with VK_THREAD_TEST, VK_THREAD_TEST_F or VK_THREAD_TEST_P
# (tests/support/ThreadTest.h) and writes OUTPUT, a script that ctest reads
# after the target's discovered tests (the list TARGET_TESTS) and that gives
# each of those tests, parameterised instances included, the label "threads"
# besides LABELS.
#   TARGET, SOURCES (a list joined with "|"), OUTPUT, LABELS (joined with "|")
string(REPLACE "|" ";" sources "${SOURCES}")
string(REPLACE "|" ";" labels "${LABELS}")
list(APPEND labels threads)
set(patterns "")
foreach(source IN LISTS sources)
  file(STRINGS "${source}" lines REGEX "^[ \t]*VK_THREAD_TEST(_F|_P)?\\(")
  foreach(line IN LISTS lines)
    if(line MATCHES "VK_THREAD_TEST(_F|_P)?\\([ \t]*([A-Za-z0-9_]+)[ \t]*,[ \t]*([A-Za-z0-9_]+)[ \t]*\\)")
      # An instance of a parameterised test is named prefix/Suite.Name/suffix.
      string(APPEND patterns "  [==[^([A-Za-z0-9_]+/)?${CMAKE_MATCH_2}\\.${CMAKE_MATCH_3}(/.*)?$]==]\n")
    endif()
  endforeach()
endforeach()
set(script "set(vk_thread_patterns\n${patterns})\n")
string(APPEND script "foreach(vk_test IN LISTS ${TARGET}_TESTS)\n"
                     "  foreach(vk_pattern IN LISTS vk_thread_patterns)\n"
                     "    if(vk_test MATCHES \"\${vk_pattern}\")\n"
                     "      set_tests_properties(\"\${vk_test}\" PROPERTIES LABELS \"${labels}\")\n"
                     "      break()\n"
                     "    endif()\n"
                     "  endforeach()\n"
                     "endforeach()\n")
file(WRITE "${OUTPUT}.new" "${script}")
# Left untouched when nothing changed.
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
