# Warnings on and clean for all project code. No -ffast-math anywhere: NaN handling
# in the preset language and the translator depends on IEEE semantics.
function(lumora_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wformat=2 -Wformat-security -Wno-unused-parameter)
endfunction()
