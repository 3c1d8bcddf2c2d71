# Sourced by the build scripts. Every build of every clone on this machine shares one compiler cache:
# paths inside the clone are hashed relative to it and the working folder not at all, so a fresh clone
# in another folder (as CI makes one) compiles only what changed since any earlier build.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root}
export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-20G}
# The framework's build date (__DATE__, __TIME__) does not keep its one file out of the cache.
export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-time_macros}
