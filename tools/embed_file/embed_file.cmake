# tarnwick_embed_file(<input> <output directory> <C++ qualified name> <sources variable>)
#
# Generates, at build time, <output directory>/<identifier>.h and .cpp holding the bytes of
# <input> as a constant of the program, and appends both to the list in <sources variable>.
# The header declares, for the name "ns::thing":
#     inline constexpr std::size_t thing_size;
#     std::span<const std::uint8_t, thing_size> thing();
# The generated files are rebuilt whenever the input or the generator changes.
include_guard(GLOBAL)

function(tarnwick_embed_file input output_dir qualified_name sources_var)
  string(REGEX REPLACE "^.*::" "" identifier "${qualified_name}")
  set(header "${output_dir}/${identifier}.h")
  set(source "${output_dir}/${identifier}.cpp")
  add_custom_command(
    OUTPUT "${header}" "${source}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${output_dir}"
    COMMAND "$<TARGET_FILE:tarnwick_embed_file>" "${input}" "${header}" "${source}" "${qualified_name}"
    DEPENDS "${input}" tarnwick_embed_file
    COMMENT "Embedding ${input} as ${qualified_name}"
    VERBATIM)
  # The bytes stand in string literals longer than the 65536 characters the C++ standard asks a
  # compiler to accept (embed_file.cpp says why); clang and g++ take any length, and clang's
  # pedantic warning about it is left out for this file alone.
  set_source_files_properties("${source}" PROPERTIES
    COMPILE_OPTIONS "$<$<CXX_COMPILER_ID:Clang>:-Wno-overlength-strings>")
  set(${sources_var} ${${sources_var}} "${header}" "${source}" PARENT_SCOPE)
endfunction()
