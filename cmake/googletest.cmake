# GoogleTest and GoogleMock from Debian's sources, built with the cross compiler.
set(VNT_GTEST_SRC /usr/src/googletest CACHE PATH "GoogleTest source tree")

add_library(vnt_gtest STATIC
  ${VNT_GTEST_SRC}/googletest/src/gtest-all.cc
  ${VNT_GTEST_SRC}/googlemock/src/gmock-all.cc)
target_include_directories(vnt_gtest SYSTEM PUBLIC
  ${VNT_GTEST_SRC}/googletest/include ${VNT_GTEST_SRC}/googlemock/include)
target_include_directories(vnt_gtest PRIVATE
  ${VNT_GTEST_SRC}/googletest ${VNT_GTEST_SRC}/googlemock)
target_compile_options(vnt_gtest PRIVATE -w)
