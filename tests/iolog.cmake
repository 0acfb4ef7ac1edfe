# The I/O-log JSON reader: parser cases, the walk that writes a tree back,
# the public JSON test suite run through the parser and the writer, and
# verify_logjson as a program.
vesk_add_test(parse_json_test vesk::iolog vesk::util)
vesk_add_test(print_json_test vesk::iolog vesk::util)
vesk_add_test(json_suite_test vesk::iolog vesk::util)
vesk_add_test(verify_logjson_test vesk::util)
vesk_test_programs(verify_logjson_test verify_logjson)
