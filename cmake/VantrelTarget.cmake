# Shared compile settings for every target of the tree: warnings, sanitizers, and the
# separately compiled Asio/Beast (defined on each target, never globally).

set(VANTREL_WARNINGS -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Wold-style-cast -Wpedantic)

if(VANTREL_SANITIZE AND VANTREL_TSAN)
    message(FATAL_ERROR "VANTREL_SANITIZE and VANTREL_TSAN cannot be combined")
endif()

# The flags a Debian package build gives: fortified string and memory functions, the stack protector, full RELRO
# with immediate binding. Asked of dpkg-buildflags, so that they follow the release's own defaults.
if(VANTREL_PACKAGE_HARDENING)
    foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
        execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                                dpkg-buildflags --get ${kind}
                        OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
        separate_arguments(VANTREL_HARDENING_${kind} UNIX_COMMAND "${flags}")
    endforeach()
endif()

function(vantrel_target_defaults target)
    target_compile_options(${target} PRIVATE ${VANTREL_WARNINGS})
    if(VANTREL_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
    if(VANTREL_SANITIZE)
        target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer
                                                 -fno-sanitize-recover=undefined)
        target_link_options(${target} PRIVATE -fsanitize=address,undefined)
    endif()
    if(VANTREL_TSAN)
        target_compile_options(${target} PRIVATE -fsanitize=thread -fno-omit-frame-pointer)
        target_link_options(${target} PRIVATE -fsanitize=thread)
    endif()
    if(VANTREL_PACKAGE_HARDENING)
        target_compile_options(${target} PRIVATE ${VANTREL_HARDENING_CPPFLAGS} ${VANTREL_HARDENING_CXXFLAGS})
        target_link_options(${target} PRIVATE ${VANTREL_HARDENING_LDFLAGS})
    endif()
endfunction()

# A static library of the tree: defaults applied, headers reachable from the tree root
# ("core/store/SecureStorage.h").
function(vantrel_library target)
    add_library(${target} STATIC ${ARGN})
    vantrel_target_defaults(${target})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    if(VANTREL_FUZZ AND target IN_LIST VANTREL_FUZZ_COVERED)
        target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link,address,undefined)
    endif()
endfunction()

# The libraries whose own code gives the fuzz targets their coverage feedback: those holding the parsers of
# outside input (the service client's answers and the sandbox's front among them). The others are linked as they
# are; instrumenting them would only slow the fuzz build down.
set(VANTREL_FUZZ_COVERED vantrel_platform vantrel_base vantrel_records vantrel_forwards vantrel_messaging
                         vantrel_store vantrel_shellcore vantrel_service vantrel_sandbox)

# A libFuzzer target (clang, AddressSanitizer and UndefinedBehaviorSanitizer) in build/fuzz/, beside a
# "<target>.seeds" file naming its seed corpus in the tree, which is how `./run fuzz` finds and runs it, and a
# "<target>.dict" naming its libFuzzer dictionary when the seed folder has one beside it ("<folder>.dict"). The
# umbrella target vantrel_fuzzers builds them all.
#   vantrel_fuzzer(fuzz_x XFuzzer.cpp SEEDS corpus/x LIBRARIES vantrel_y)
function(vantrel_fuzzer target source)
    cmake_parse_arguments(PARSE_ARGV 2 FUZZER "" "SEEDS" "LIBRARIES")
    set(flags -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined)
    add_executable(${target} ${source})
    vantrel_target_defaults(${target})
    target_compile_options(${target} PRIVATE ${flags})
    target_link_options(${target} PRIVATE ${flags})
    target_link_libraries(${target} PRIVATE ${FUZZER_LIBRARIES})
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
    set(seeds ${CMAKE_CURRENT_SOURCE_DIR}/${FUZZER_SEEDS})
    file(WRITE ${CMAKE_BINARY_DIR}/fuzz/${target}.seeds ${seeds})
    if(EXISTS ${seeds}.dict)
        file(WRITE ${CMAKE_BINARY_DIR}/fuzz/${target}.dict ${seeds}.dict)
    endif()
    if(NOT TARGET vantrel_fuzzers)
        add_custom_target(vantrel_fuzzers)
    endif()
    add_dependencies(vantrel_fuzzers ${target})
endfunction()

function(vantrel_program target)
    add_executable(${target} ${ARGN})
    vantrel_target_defaults(${target})
endfunction()

# A GoogleTest binary registered with ctest, one per library.
function(vantrel_test target)
    add_executable(${target} ${ARGN})
    vantrel_target_defaults(${target})
    target_link_libraries(${target} PRIVATE GTest::gtest GTest::gtest_main GTest::gmock)
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
endfunction()
