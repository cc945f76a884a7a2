# The Sanitize build type: AddressSanitizer (with LeakSanitizer) and UndefinedBehaviorSanitizer
# over everything the project builds (make test-sanitize, in build/Sanitize).
#
# TESSEL_SANITIZER_ENV is the environment a sanitized program of this build needs; build steps
# that run built tools are prefixed with `cmake -E env` and it. Tests get TESSEL_TEST_ENV (the
# same, with ASan and LSan reports written to TESSEL_SANITIZER_REPORTS, one file per
# process), which the children they start (tessel-server, tessel-pack) inherit, so a fault in
# a child that exits without failing its test is still found. Both lists are empty in other
# build types.
#
# Options (measured with this build's Mono and Mesa):
#  - Mono turns null dereferences in managed code into NullReferenceExceptions with its own
#    SIGSEGV handler, which must replace ASan's (allow_user_segv_handler=1; with 0 they are
#    ASan SEGV reports).
#  - Mono's collector scans the real thread stacks for managed pointers held in C++ locals; a
#    frame moved to ASan's fake stack would hide them (detect_stack_use_after_return=0).
#  - The runtime's record of dynamic TLS blocks (GCC 12 with glibc 2.36) can hold a garbage
#    range for a library's block, and the leak check then dies scanning it ("Tracer caught
#    signal 11", seen on the entry tests about every other run); intercept_tls_get_addr=0
#    drops that record. The blocks are heap chunks reachable from the thread's static TLS, so
#    what they point to is still found.
#  - Leaks are suppressed only in Mono's allocator (scripts/lsan.supp).
#  - UBSan inside the ASan runtime ignores log_path (GCC 12) and writes to stderr; it halts
#    the process, so the test fails with the report in its output (a child's is in its log).
set(CMAKE_C_FLAGS_SANITIZE "-O1 -g -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined")
set(CMAKE_CXX_FLAGS_SANITIZE "${CMAKE_C_FLAGS_SANITIZE}")
set(CMAKE_EXE_LINKER_FLAGS_SANITIZE "-fsanitize=address,undefined")
set(CMAKE_SHARED_LINKER_FLAGS_SANITIZE "-fsanitize=address,undefined")
set(CMAKE_MODULE_LINKER_FLAGS_SANITIZE "-fsanitize=address,undefined")

set(TESSEL_SANITIZER_ENV "")
set(TESSEL_TEST_ENV "")
if(CMAKE_BUILD_TYPE STREQUAL "Sanitize")
  set(TESSEL_SANITIZER_REPORTS ${CMAKE_BINARY_DIR}/sanitizer-reports)
  file(MAKE_DIRECTORY ${TESSEL_SANITIZER_REPORTS})  # also for a ctest run of its own
  set(tessel_asan "detect_leaks=1:allow_user_segv_handler=1:detect_stack_use_after_return=0:intercept_tls_get_addr=0")
  set(tessel_ubsan "print_stacktrace=1:halt_on_error=1")
  set(tessel_lsan "suppressions=${PROJECT_SOURCE_DIR}/scripts/lsan.supp:print_suppressions=0")
  set(TESSEL_SANITIZER_ENV
    "ASAN_OPTIONS=${tessel_asan}" "UBSAN_OPTIONS=${tessel_ubsan}" "LSAN_OPTIONS=${tessel_lsan}")
  set(TESSEL_TEST_ENV
    "ASAN_OPTIONS=${tessel_asan}:log_path=${TESSEL_SANITIZER_REPORTS}/asan"
    "UBSAN_OPTIONS=${tessel_ubsan}"
    "LSAN_OPTIONS=${tessel_lsan}")
endif()

# Every executable of the Sanitize build keeps its libraries loaded (KeepLibrariesLoaded.c);
# called once at the end of the top-level CMakeLists, when every target exists.
function(tessel_sanitize_executables)
  if(NOT CMAKE_BUILD_TYPE STREQUAL "Sanitize")
    return()
  endif()
  add_library(tessel_keep_libraries_loaded OBJECT ${PROJECT_SOURCE_DIR}/cmake/sanitize/KeepLibrariesLoaded.c)
  set(pending ${PROJECT_SOURCE_DIR})
  while(pending)
    list(POP_FRONT pending directory)
    get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      if(type STREQUAL "EXECUTABLE")
        target_sources(${target} PRIVATE $<TARGET_OBJECTS:tessel_keep_libraries_loaded>)
      endif()
    endforeach()
    get_property(children DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
    list(APPEND pending ${children})
  endwhile()
endfunction()

# The Tsan build type: ThreadSanitizer over everything (make test-tsan, in build/Tsan), run on
# the labels of the threaded parts. Reports go to TESSEL_SANITIZER_REPORTS like the Sanitize
# build's; a report fails the run (halt_on_error=0 keeps the test running to show all races).
set(CMAKE_C_FLAGS_TSAN "-O1 -g -fsanitize=thread -fno-omit-frame-pointer")
set(CMAKE_CXX_FLAGS_TSAN "${CMAKE_C_FLAGS_TSAN}")
set(CMAKE_EXE_LINKER_FLAGS_TSAN "-fsanitize=thread")
set(CMAKE_SHARED_LINKER_FLAGS_TSAN "-fsanitize=thread")
set(CMAKE_MODULE_LINKER_FLAGS_TSAN "-fsanitize=thread")
if(CMAKE_BUILD_TYPE STREQUAL "Tsan")
  set(TESSEL_SANITIZER_REPORTS ${CMAKE_BINARY_DIR}/sanitizer-reports)
  file(MAKE_DIRECTORY ${TESSEL_SANITIZER_REPORTS})
  set(tessel_tsan "second_deadlock_stack=1:suppressions=${PROJECT_SOURCE_DIR}/scripts/tsan.supp")
  set(TESSEL_SANITIZER_ENV "TSAN_OPTIONS=${tessel_tsan}")
  set(TESSEL_TEST_ENV "TSAN_OPTIONS=${tessel_tsan}:log_path=${TESSEL_SANITIZER_REPORTS}/tsan")
endif()

# The Fuzz build type (clang): libFuzzer's coverage plus ASan and UBSan on every library; the
# fuzz targets link libFuzzer's main (fuzz/CMakeLists.txt). Only fuzz/ targets are built here.
# Clang 14 cannot emit UBSan's function-type check in coroutine frames ("Cannot represent a
# difference across sections"), so that one check is off.
set(CMAKE_C_FLAGS_FUZZ "-O1 -g -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize=function -fno-omit-frame-pointer -fno-sanitize-recover=undefined")
set(CMAKE_CXX_FLAGS_FUZZ "${CMAKE_C_FLAGS_FUZZ}")
set(CMAKE_EXE_LINKER_FLAGS_FUZZ "-fsanitize=address,undefined")
set(CMAKE_SHARED_LINKER_FLAGS_FUZZ "-fsanitize=address,undefined")
set(CMAKE_MODULE_LINKER_FLAGS_FUZZ "-fsanitize=address,undefined")
