# Driver for the install test: install into a scratch prefix, check the
# installed layout, then build and run a C consumer twice: once as a CMake
# project with find_package(vesk), once by hand with pkg-config's flags.
file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): ${ARGN}\n${out}")
  endif()
  set(last_output "${out}" PARENT_SCOPE)
endfunction()

run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
set(programs verify_logjson verify_execblock verify_ttypath verify_ifaddrs verify_hexpair)
set(expected include/vesk/vesk.h include/vesk/config.h
             ${LIBDIR}/cmake/vesk/vesk-config.cmake ${LIBDIR}/pkgconfig/vesk.pc
             ${LIBDIR}/pkgconfig/vesk-util.pc libexec/vesk/vesk_noexec.so)
foreach(p IN LISTS programs)
  list(APPEND expected libexec/vesk/${p} share/man/man1/${p}.1)
endforeach()
foreach(f IN LISTS expected)
  if(NOT EXISTS ${prefix}/${f})
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()
# The check programs are the package's own: none may land on PATH.
file(GLOB on_path ${prefix}/bin/*)
if(on_path)
  message(FATAL_ERROR "installed into bin/: ${on_path}")
endif()

# A cross build's consumer is built with the same toolchain; the scratch
# prefix is then a root of its own, since the toolchain confines package
# searches to the target's tree.
set(cross_args "")
if(TOOLCHAIN_FILE)
  set(cross_args -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN_FILE} -DCMAKE_FIND_ROOT_PATH=${prefix})
endif()
run(${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${WORK_DIR}/consumer -G ${GENERATOR}
    -DCMAKE_PREFIX_PATH=${prefix} "-DCMAKE_C_FLAGS=${C_FLAGS}"
    "-DCMAKE_EXE_LINKER_FLAGS=${LINK_FLAGS}" ${cross_args})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/consumer)
run(${EMULATOR} ${WORK_DIR}/consumer/consumer)
message("find_package ${last_output}")

# The same program built the way a Makefile would, with only what
# pkg-config says.  PKG_CONFIG_LIBDIR (not _PATH) keeps the host's own
# packages out of it, which matters in a cross build.
if(NOT PKG_CONFIG)
  message("SKIP: pkg-config was not found (Debian package pkg-config); "
          "the pkg-config consumer was not built")
  return()
endif()
set(ENV{PKG_CONFIG_LIBDIR} ${prefix}/${LIBDIR}/pkgconfig)
run(${PKG_CONFIG} --cflags --libs vesk)
string(STRIP "${last_output}" pc_flags)
separate_arguments(pc_flags UNIX_COMMAND "${pc_flags}")
separate_arguments(c_flags UNIX_COMMAND "${C_FLAGS}")
separate_arguments(link_flags UNIX_COMMAND "${LINK_FLAGS}")
run(${C_COMPILER} ${c_flags} ${CONSUMER_DIR}/consumer.c -o ${WORK_DIR}/pc_consumer
    ${pc_flags} ${link_flags})
run(${EMULATOR} ${WORK_DIR}/pc_consumer)
message("pkg-config ${last_output}")
