# ccache for every compile of a build, the suite's and the fuzz sub-build's alike:
# suite_use_ccache(<checkout root>).
#
# Paths relative to the checkout and no build directory in the hash: a fresh clone and each
# of its build directories reuse one another's objects. The sloppiness lets ccache cache
# the sources that use a precompiled header (the windows' sources) and the headers' own.
macro(suite_use_ccache root)
  find_program(CCACHE_PROGRAM ccache)
  if(CCACHE_PROGRAM)
    set(ccache_env CCACHE_BASEDIR=${root} CCACHE_NOHASHDIR=true
        CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime)
    set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env ${ccache_env} ${CCACHE_PROGRAM})
    set(CMAKE_C_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env ${ccache_env} ${CCACHE_PROGRAM})
  endif()
endmacro()
