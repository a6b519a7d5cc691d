# ZELK_SANITIZE: everything built with AddressSanitizer and UndefinedBehaviorSanitizer, each
# report fatal, so that any test run under them fails on the first fault.
# ZELK_FUZZ: the libFuzzer target in fuzz/ (clang only); everything is built with the same two
# sanitizers, and fuzz/ adds coverage instrumentation to the code whose paths it explores.
# ZELK_SANITIZE_THREAD: everything built with ThreadSanitizer, for the tests of callers on
# several threads.
option(ZELK_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(ZELK_SANITIZE_THREAD "Build with ThreadSanitizer" OFF)
option(ZELK_FUZZ "Build the libFuzzer target (clang)" OFF)

if(ZELK_FUZZ AND NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "ZELK_FUZZ needs clang, e.g. -DCMAKE_CXX_COMPILER=clang++-14")
endif()

if(ZELK_SANITIZE OR ZELK_FUZZ)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    # Clang links a C program (the examples) with the C part of the UBSan runtime only, which
    # lacks the C++-only checks of dynamic types and function types; the core has neither
    # virtual functions nor calls through casted function pointers.
    add_compile_options(-fno-sanitize=vptr,function)
  endif()
endif()

if(ZELK_SANITIZE_THREAD)
  if(ZELK_SANITIZE OR ZELK_FUZZ)
    message(FATAL_ERROR "ThreadSanitizer does not combine with AddressSanitizer")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
