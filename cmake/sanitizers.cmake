# AddressSanitizer and UndefinedBehaviorSanitizer over everything built, for a separate
# build folder (.ci/run uses build-sanitize). Any finding ends the process with an error.
# Included before the first target, so that every target of the tree gets the flags.
option(TIRVAL_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(TIRVAL_SANITIZE)
    if(MSVC)
        add_compile_options(/fsanitize=address)
    else()
        add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all
                            -fno-omit-frame-pointer)
        add_link_options(-fsanitize=address,undefined)
    endif()
endif()
