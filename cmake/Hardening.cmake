# Hardening for every target of the build, with the flags Debian builds its
# packages with: the programs open pictures downloaded from anywhere, so
# every build people run is hardened, not only the package.
#
#   stack protector (strong), stack clash protection, control-flow
#   protection (x86), format-string warnings as errors, _FORTIFY_SOURCE=2,
#   position-independent executables, and full RELRO (-z relro -z now);
#   on Windows, instead of the last two, high-entropy address-space layout
#   randomisation and no execution of data.
#
# _FORTIFY_SOURCE needs the optimiser, so builds without it (Debug) go
# without; the sanitizer and fuzz builds go without as well, because the
# checked *_chk variants it swaps in hide the calls that AddressSanitizer
# watches. Flags given on the command line or in CFLAGS/CXXFLAGS come first,
# so a distribution's own choice still holds where it repeats one of these.

option(ORVESSA_HARDENING "Build with Debian's hardening flags" ON)

if(ORVESSA_HARDENING)
  include(CheckCXXCompilerFlag)
  include(CheckPIESupported)

  # Each is tried on its own (-fcf-protection exists only for x86); the
  # format-security error needs -Wformat beside it. Windows probes every
  # large stack frame page by page already (and GCC's own stack clash
  # protection breaks its unwind tables there).
  set(orvessa_hardening_flags "-fstack-protector-strong" "-fcf-protection" "-Wformat -Werror=format-security")
  if(NOT WIN32)
    list(APPEND orvessa_hardening_flags "-fstack-clash-protection")
  endif()
  foreach(flags IN LISTS orvessa_hardening_flags)
    string(MAKE_C_IDENTIFIER "ORVESSA_HAS${flags}" supported)
    check_cxx_compiler_flag("${flags}" ${supported})
    if(${supported})
      separate_arguments(flags UNIX_COMMAND "${flags}")
      add_compile_options(${flags})
    endif()
  endforeach()

  set(orvessa_optimised "$<CONFIG:Release,RelWithDebInfo,MinSizeRel>")
  set(orvessa_fortified 0)
  if(NOT ORVESSA_SANITIZE AND NOT ORVESSA_BUILD_FUZZERS)
    set(orvessa_fortified "${orvessa_optimised}")
    if(NOT "${CMAKE_C_FLAGS} ${CMAKE_CXX_FLAGS}" MATCHES "_FORTIFY_SOURCE")
      add_compile_definitions($<${orvessa_optimised}:_FORTIFY_SOURCE=2>)
    endif()
  endif()

  if(WIN32)
    # Windows' own: address-space layout randomisation (64-bit), and data
    # never executed. The stack protector's and the fortified calls' checks
    # live in GCC's libssp there, which the flag brings in when linking.
    add_link_options(LINKER:--dynamicbase LINKER:--high-entropy-va LINKER:--nxcompat -fstack-protector-strong)
  else()
    set(CMAKE_POSITION_INDEPENDENT_CODE ON)
    check_pie_supported()
    add_link_options(LINKER:-z,relro LINKER:-z,now)
  endif()
endif()

# What the programs of this build carry, for the checks of the package:
# "full", "unfortified" (all of it but _FORTIFY_SOURCE) or "none".
if(ORVESSA_HARDENING)
  set(ORVESSA_HARDENING_GIVEN "$<IF:${orvessa_fortified},full,unfortified>")
else()
  set(ORVESSA_HARDENING_GIVEN none)
endif()
