# verify_execblock against our own blocking library.  The program is linked
# dynamically against the C library so that the dynamic loader honours
# LD_PRELOAD when it runs itself again.
vesk_add_check(verify_execblock
  LIBS vesk::exec vesk::util
  ARGS $<TARGET_FILE:vesk_noexec>
  EMULATION_SKIP "runs itself again with a target library preloaded")
add_dependencies(verify_execblock vesk_noexec)
# A sanitizer runtime insists on coming first among the loaded libraries;
# the preloaded library comes before it by design.  (No effect on a build
# without sanitizers.)
set_tests_properties(check.verify_execblock PROPERTIES
  ENVIRONMENT "ASAN_OPTIONS=verify_asan_link_order=0")
