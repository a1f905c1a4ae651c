# Fails when an object built for a wider instruction set (AVX2, AVX-512) defines a weak function
# (nm's W; weak data such as the exception personality reference is the same bytes everywhere):
# the linker keeps one copy of each weak function for the whole program, and if it keeps the wide
# one, machines without those instructions run it from baseline code. Unoptimised builds emit such
# copies for inline functions that are not inlined, so the wide files must use only functions of
# internal linkage.
#   cmake -DNM=<nm> -DOBJECTS=<a.o;b.o;...> -P wide_objects_share_no_code.cmake
set(checked 0)
foreach(object IN LISTS OBJECTS)
  get_filename_component(name "${object}" NAME)
  if(NOT name MATCHES "avx")
    continue()
  endif()
  math(EXPR checked "${checked} + 1")
  execute_process(COMMAND "${NM}" --defined-only -C "${object}" OUTPUT_VARIABLE symbols RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "nm could not read ${object}")
  endif()
  string(REGEX MATCHALL "[^\n]* W [^\n]*" weak "${symbols}")
  if(weak)
    string(REPLACE ";" "\n" weak "${weak}")
    message(FATAL_ERROR "${name} defines weak functions another file could be given:\n${weak}")
  endif()
endforeach()
if(checked EQUAL 0)
  message(FATAL_ERROR "no wide instruction-set objects among: ${OBJECTS}")
endif()
message(STATUS "${checked} wide instruction-set objects define no weak functions")
