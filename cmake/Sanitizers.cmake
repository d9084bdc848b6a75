add_library(qel_sanitizers INTERFACE)
if(QEL_SANITIZE AND QEL_TSAN)
  message(FATAL_ERROR "QEL_SANITIZE and QEL_TSAN cannot be combined")
endif()
if(QEL_SANITIZE)
  # float-cast-overflow is not part of "undefined" in GCC: a float converted
  # to an integer that cannot hold it is as undefined as any other case.
  # The alignment check stays off: the script engine keeps value-type locals
  # (strings, dictionaries, lists, handles) on its own stack at 4-byte
  # boundaries, which x86-64 reads as it reads any other address, and every
  # engine function a script calls on such a value would stop there.
  target_compile_options(qel_sanitizers INTERFACE
    -fsanitize=address,undefined,float-cast-overflow -fno-sanitize=alignment -fno-omit-frame-pointer
    -fno-sanitize-recover=undefined,float-cast-overflow
    # Test programs (QEL_TEST_CODE) go without the pointer-overflow check:
    # tests/CMakeLists.txt says why. It must follow the flags above.
    $<$<BOOL:$<TARGET_PROPERTY:QEL_TEST_CODE>>:-fno-sanitize=pointer-overflow>)
  target_link_options(qel_sanitizers INTERFACE -fsanitize=address,undefined,float-cast-overflow)
endif()
if(QEL_TSAN)
  target_compile_options(qel_sanitizers INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(qel_sanitizers INTERFACE -fsanitize=thread)
endif()
