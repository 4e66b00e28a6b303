# Beast and Asio are header-only: an interface target that carries the include
# folder and the definitions we build them with.
add_library(brixom_boost INTERFACE)
if(CMAKE_CROSSCOMPILING)
  # The host's /usr/include cannot be put on a cross compiler's path whole;
  # a folder holding only a link to boost/ can.
  set(_boost_dir ${CMAKE_BINARY_DIR}/boost-include)
  file(MAKE_DIRECTORY ${_boost_dir})
  file(CREATE_LINK /usr/include/boost ${_boost_dir}/boost SYMBOLIC)
  target_include_directories(brixom_boost SYSTEM INTERFACE ${_boost_dir})
else()
  find_package(Boost 1.81 REQUIRED)
  target_link_libraries(brixom_boost INTERFACE Boost::headers)
endif()
# Boost's assertions go to our handler (web/boost_assert.cpp) where they are on.
target_compile_definitions(brixom_boost INTERFACE BOOST_ASIO_NO_DEPRECATED BOOST_ENABLE_ASSERT_DEBUG_HANDLER)
if(WIN32)
  target_compile_definitions(brixom_boost INTERFACE _WIN32_WINNT=0x0A00 WIN32_LEAN_AND_MEAN NOMINMAX)
endif()
# Optimised builds see a "potential null pointer dereference" inside Asio's
# executor comparison (io_context.hpp), which is not ours to fix.
target_compile_options(brixom_boost INTERFACE -Wno-null-dereference)
