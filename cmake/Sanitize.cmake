# ZANDRIMO_SANITIZE: sanitizers for every target of the build, JUCE included,
# e.g. "address,undefined" or "thread". Empty for an ordinary build.
set(ZANDRIMO_SANITIZE "" CACHE STRING "Sanitizers for every target (address,undefined or thread)")

if(ZANDRIMO_SANITIZE)
    add_compile_options(-fsanitize=${ZANDRIMO_SANITIZE} -fno-omit-frame-pointer -g)
    add_link_options(-fsanitize=${ZANDRIMO_SANITIZE})
    if(ZANDRIMO_SANITIZE MATCHES "undefined")
        # A finding fails the test instead of scrolling past.
        add_compile_options(-fno-sanitize-recover=undefined)
    endif()
endif()

# The libFuzzer build: coverage for every target, the fuzzer's main only for
# the fuzz programs (fuzz/CMakeLists.txt).
if(ZANDRIMO_FUZZ)
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()
