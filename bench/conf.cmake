# SPDX-License-Identifier: MIT
# The logical-line reader next to a plain getline over the same file, and a
# whole configuration read.
vesk_add_bench(conf_bench vesk::util)
