# Warnings for our own targets; -Werror only when asked (CI asks).
function(brixom_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
    -Wcast-align -Wunused -Woverloaded-virtual -Wnull-dereference -Wimplicit-fallthrough
    # Designated initializers leave the other members at their defaults on purpose.
    -Wno-missing-field-initializers)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    # GCC 12 at -O2/-O3 reports std::string concatenation inside libstdc++
    # as overlapping memcpy (a known false positive).
    target_compile_options(${target} PRIVATE -Wno-restrict)
  endif()
  if(BRIXOM_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

if(BRIXOM_SANITIZE)
  add_compile_options(-fsanitize=${BRIXOM_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${BRIXOM_SANITIZE})
endif()
