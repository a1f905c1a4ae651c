# Windows: fails when an AVX2 or AVX-512 object holds an aligned 32- or 64-byte vector move.
# mingw's GCC does not realign the stack for such vectors on Win64, so a spilled register can
# meet an aligned move to a 16-byte-aligned slot and fault; the build assembles every aligned
# move as an unaligned one (-Wa,-muse-unaligned-vector-move), and this checks that it did.
#   cmake -DOBJDUMP=<objdump> -DOBJECTS=<a.obj;b.obj;...> -P wide_objects_no_aligned_moves.cmake
set(checked 0)
foreach(object IN LISTS OBJECTS)
  get_filename_component(name "${object}" NAME)
  if(NOT name MATCHES "avx")
    continue()
  endif()
  math(EXPR checked "${checked} + 1")
  execute_process(COMMAND "${OBJDUMP}" -d "${object}" OUTPUT_VARIABLE code RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "objdump could not read ${object}")
  endif()
  string(REGEX MATCHALL "[^\n]*vmov(aps|apd|dqa|dqa32|dqa64)[ \t][^\n]*%[yz]mm[^\n]*" aligned "${code}")
  if(aligned)
    string(REPLACE ";" "\n" aligned "${aligned}")
    message(FATAL_ERROR "${name} holds aligned wide vector moves:\n${aligned}")
  endif()
endforeach()
if(checked EQUAL 0)
  message(FATAL_ERROR "no wide instruction-set objects among: ${OBJECTS}")
endif()
message(STATUS "${checked} wide instruction-set objects hold no aligned wide vector moves")
