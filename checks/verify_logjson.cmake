# verify_logjson runs over the shipped I/O-log JSON fixtures, each of which
# must parse and print back as its expected output.
file(GLOB logjson_fixtures ${PROJECT_SOURCE_DIR}/tests/data/logjson/*.in)
list(SORT logjson_fixtures)
vesk_add_check(verify_logjson LIBS vesk::iolog vesk::util ARGS ${logjson_fixtures})
target_sources(verify_logjson PRIVATE heap_for_big_input.cpp)
