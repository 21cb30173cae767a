# What only a developer of rainseries builds: the tests, the benchmarks, the fuzz
# targets, sanitizer builds and warnings as errors. Included from the top-level
# CMakeLists.txt when RAINSERIES_DEVELOPER_MODE is on (the presets dev, asan,
# tsan, fuzz and bench), before the library, so that its instrumentation
# reaches every target; the top-level file calls rainseries_add_developer_targets()
# at its end, once the library and the programs they build on are defined.
if(NOT PROJECT_IS_TOP_LEVEL)
    message(AUTHOR_WARNING "RAINSERIES_DEVELOPER_MODE is meant for developers of rainseries")
endif()

option(RAINSERIES_WERROR "Treat warnings as errors" OFF)
option(RAINSERIES_TESTS "Build the tests" ON)
option(RAINSERIES_BENCHMARKS "Build the benchmarks (need Google Benchmark)" OFF)
option(RAINSERIES_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(RAINSERIES_SANITIZE_THREAD "Build with ThreadSanitizer" OFF)
option(RAINSERIES_FUZZ "Build the libFuzzer targets of fuzz/ (needs clang++-14)" OFF)

if(RAINSERIES_SANITIZE)
    # Any finding ends the process, so a test cannot pass past one.
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all
                        -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
endif()
if(RAINSERIES_SANITIZE_THREAD)
    if(RAINSERIES_SANITIZE)
        message(FATAL_ERROR "RAINSERIES_SANITIZE_THREAD and RAINSERIES_SANITIZE cannot be combined")
    endif()
    # A data race ends the process, so a test cannot pass past one.
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer -g)
    add_link_options(-fsanitize=thread)
endif()
# The fuzz build instruments everything it compiles for libFuzzer, AddressSanitizer
# and UndefinedBehaviorSanitizer; any finding ends the run.
if(RAINSERIES_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "RAINSERIES_FUZZ needs clang: configure with -DCMAKE_CXX_COMPILER=clang++-14")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
                        -fno-omit-frame-pointer -g)
    add_link_options(-fsanitize=address,undefined)
endif()

# The Python module and its tests need an interpreter with numpy: when the
# first python3 on the PATH has none (a private build, say), take the system's.
# The module is built by default when pybind11 is found.
if(NOT DEFINED Python3_EXECUTABLE)
    find_program(rainseries_path_python3 NAMES python3 NO_CACHE)
    foreach(candidate ${rainseries_path_python3} /usr/bin/python3)
        if(EXISTS ${candidate} AND NOT DEFINED rainseries_numpy_python)
            execute_process(COMMAND ${candidate} -c "import numpy"
                            RESULT_VARIABLE numpy_missing OUTPUT_QUIET ERROR_QUIET)
            if(numpy_missing EQUAL 0)
                set(rainseries_numpy_python ${candidate})
            endif()
        endif()
    endforeach()
    if(DEFINED rainseries_numpy_python)
        set(Python3_EXECUTABLE ${rainseries_numpy_python} CACHE FILEPATH "Python interpreter")
    endif()
endif()
set(PYBIND11_FINDPYTHON ON)
find_package(pybind11 CONFIG QUIET)
if(pybind11_FOUND)
    set(rainseries_python_default ON)
endif()

if(RAINSERIES_TESTS)
    enable_testing()
endif()

# The benchmarks, fuzz targets and tests.
macro(rainseries_add_developer_targets)
    if(RAINSERIES_BENCHMARKS)
        add_subdirectory(benchmarks)
    endif()
    if(RAINSERIES_FUZZ)
        add_subdirectory(fuzz)
    endif()
    if(RAINSERIES_TESTS)
        add_subdirectory(tests)
    endif()
endmacro()
