# Stops the first configure of a cross build at once when a tool it needs is missing, naming
# the Debian package that brings it: nothing about the compiler is cached by then, so once the
# package is installed the same command builds exactly what a clean build does.
function(tervox_require_tool program package)
  find_program(found_${program} ${program})
  if(NOT found_${program})
    message(FATAL_ERROR "${program} is missing; install it with: apt-get install ${package}")
  endif()
endfunction()
