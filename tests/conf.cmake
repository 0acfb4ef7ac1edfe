# Line reader, path check, splitting, booleans and the configuration reader.
vesk_add_test(strutil_test vesk::util)
vesk_add_test(parseln_test vesk::util)
vesk_add_test(secure_path_test vesk::util)
vesk_add_test(conf_test vesk::util)
