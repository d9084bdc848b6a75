add_library(qel_sanitizers INTERFACE)
if(QEL_SANITIZE AND QEL_TSAN)
  message(FATAL_ERROR "QEL_SANITIZE and QEL_TSAN cannot be combined")
endif()
if(QEL_SANITIZE)
  # float-cast-overflow is not part of "undefined" in GCC: a float converted
  # to an integer that cannot hold it is as undefined as any other case.
  target_compile_options(qel_sanitizers INTERFACE
    -fsanitize=address,undefined,float-cast-overflow -fno-omit-frame-pointer
    -fno-sanitize-recover=undefined,float-cast-overflow)
  target_link_options(qel_sanitizers INTERFACE -fsanitize=address,undefined,float-cast-overflow)
endif()
if(QEL_TSAN)
  target_compile_options(qel_sanitizers INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(qel_sanitizers INTERFACE -fsanitize=thread)
endif()
