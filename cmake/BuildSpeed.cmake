# What makes a build from scratch fit a small machine, without changing what
# is built.

# The compiler cache, when installed. Its folder is the user's (outside the
# checkout), so a second clone on the same machine reuses the first one's
# objects: paths inside the checkout are handed to the compiler relative to
# the build folder (base folder), the working folder is not hashed, and the
# absolute source-prefix map (the relative one does the same work) is left
# out of the hash. The precompiled headers need the two sloppiness keys.
find_program(QEL_CCACHE ccache)
if(QEL_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  set(launcher ${CMAKE_COMMAND} -E env
    CCACHE_BASEDIR=${CMAKE_SOURCE_DIR}
    CCACHE_NOHASHDIR=1
    "CCACHE_IGNOREOPTIONS=-fmacro-prefix-map=${CMAKE_SOURCE_DIR}/="
    CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
    ${QEL_CCACHE})
  set(CMAKE_C_COMPILER_LAUNCHER ${launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${launcher})
endif()

# mold links the engine's many programs (every test area links every engine
# object) several times faster than the default linker.
find_program(QEL_MOLD ld.mold)
if(QEL_MOLD)
  add_link_options(-fuse-ld=mold)
endif()
