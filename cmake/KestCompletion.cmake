# cmake -DKEST=PROGRAM -DDIR=DIR -P KestCompletion.cmake
# Writes the completion scripts that kest makes of its own command line into
# DIR, under the names each shell looks for: kest (bash), _kest (zsh) and
# kest.fish.
foreach(pair "bash;kest" "zsh;_kest" "fish;kest.fish")
  list(GET pair 0 shell)
  list(GET pair 1 name)
  execute_process(COMMAND ${KEST} completion ${shell} OUTPUT_FILE ${DIR}/${name} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "kest completion ${shell} ended with ${rc}")
  endif()
endforeach()
