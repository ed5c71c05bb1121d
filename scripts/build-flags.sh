# Sourced by scripts/test and scripts/fuzz: the CMake flags that every build
# of theirs shares, appended to the array `flags`.

# CI keeps only the line tables of the debug information (what a failure's
# backtrace or a sanitizer's report reads); a developer's build keeps it all.
if [ -n "${CI:-}" ]; then
  flags+=(-DRSTPSIM_LINE_TABLES_ONLY=ON)
else
  flags+=(-DRSTPSIM_LINE_TABLES_ONLY=OFF)
fi

# ccache, where installed and its cache writable, compiles again only what
# changed since a build in the same folder with the same flags.
if command -v ccache >/dev/null && ccache_dir=$(ccache -k cache_dir 2>/dev/null) &&
  mkdir -p "$ccache_dir" 2>/dev/null && [ -w "$ccache_dir" ]; then
  flags+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  # The compiler's own dependency files serve ccache too: no second
  # preprocessor run for a file it has not seen.
  export CCACHE_DEPEND=${CCACHE_DEPEND:-true}
else
  flags+=(-DCMAKE_CXX_COMPILER_LAUNCHER=)
fi
