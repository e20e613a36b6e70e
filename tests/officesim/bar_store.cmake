# Command bars kept between sessions: the saved state next to the model, and the host's file
# of it in a temporary folder (nothing is registered, so the test's own prefix serves).
vnt_add_officesim_test(officesim_bar_store_tests bar_store_test.cpp)
