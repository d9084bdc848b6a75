add_library(qel_warnings INTERFACE)
target_compile_options(qel_warnings INTERFACE
  -Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers)

# Results that cross the network and save games must not depend on where the
# compiler chose to fuse a multiply and an add.
add_compile_options(-ffp-contract=off)
