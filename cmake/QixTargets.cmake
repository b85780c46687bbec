# Helpers shared by every target of the tree.
include_guard(GLOBAL)
set(QIX_CMAKE_DIR ${CMAKE_CURRENT_LIST_DIR})

# Warnings for our own code; third-party headers come in as SYSTEM includes.
function(qix_set_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wmissing-declarations)
  if(QIX_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# The standard library headers that most of our sources include, parsed
# once per library instead of once per source (they are most of what a
# source's compile reads). A source still includes what it uses: every
# header here is also included where it is needed.
set(QIX_STD_PRECOMPILED <algorithm> <array> <atomic> <cmath> <cstdint> <cstdlib>
    <cstring> <functional> <limits> <map> <memory> <mutex> <optional> <set>
    <string> <utility> <vector>)
# A target built as a unity build (qix_unity_build, below) goes without: a
# unit of eight sources parses these headers once already, and the
# precompiled header, which every unit waits for, costs the build more than
# it saves it there.
option(QIX_PRECOMPILE_HEADERS "Precompile the common standard library headers of the libraries" ON)
function(qix_precompile_std target)
  get_target_property(unity ${target} UNITY_BUILD)
  if(QIX_PRECOMPILE_HEADERS AND NOT unity)
    foreach(header ${QIX_STD_PRECOMPILED})
      string(REPLACE ">" "$<ANGLE-R>" header "${header}")
      target_precompile_headers(${target} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:${header}>")
    endforeach()
  endif()
endfunction()

# Unity builds of the libraries: with QIX_UNITY (on in the ci, release and
# bench presets, so that the program one installs is compiled in the same
# units as the one the tests ran) a library compiles its sources eight to a unit, which parses the headers
# they share once a unit instead of once a file. The sources of a library
# keep their file-local names apart (no two files of one library define the
# same name in an unnamed namespace), so that any eight of them compile as
# one; a development build compiles them one by one.
option(QIX_UNITY "Compile the libraries' sources eight to a unit" OFF)
#   qix_unity_build(targets...)   the given targets
#   qix_unity_build_here()        every target the calling folder and its
#                                 subfolders add after the call
function(qix_unity_build)
  if(QIX_UNITY)
    set_target_properties(${ARGN} PROPERTIES
      UNITY_BUILD ON UNITY_BUILD_MODE BATCH UNITY_BUILD_BATCH_SIZE 8)
    # A class of a source that holds a type of that source's unnamed
    # namespace looks to the compiler, inside a unit, like a header's class
    # with internal linkage: not so here.
    foreach(target ${ARGN})
      target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endforeach()
  endif()
endfunction()
macro(qix_unity_build_here)
  if(QIX_UNITY)
    set(CMAKE_UNITY_BUILD ON)
    set(CMAKE_UNITY_BUILD_BATCH_SIZE 8)
    add_compile_options(-Wno-subobject-linkage)
  endif()
endmacro()

# Adds every C++ source of the calling folder (recursively) to the given
# target. Each subsystem folder calls this in one line.
function(qix_target_sources_here target)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  target_sources(${target} PRIVATE ${srcs})
endfunction()

# Copies the run-time resource folders that exist in the source tree into
# bin/ beside every binary. QIX_RESOURCE_DIR may point elsewhere at run time;
# an installed library finds them in share/qix (QixInstall.cmake).
function(qix_add_resources)
  set(stamps)
  foreach(dir ${ARGN})
    set(src ${PROJECT_SOURCE_DIR}/${dir})
    if(EXISTS ${src})
      file(GLOB_RECURSE files CONFIGURE_DEPENDS ${src}/*)
      set(stamp ${PROJECT_BINARY_DIR}/stamps/${dir}.stamp)
      add_custom_command(OUTPUT ${stamp}
        COMMAND ${CMAKE_COMMAND} -E copy_directory ${src} ${PROJECT_BINARY_DIR}/bin/${dir}
        COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
        DEPENDS ${files}
        COMMENT "Copying ${dir}/ resources")
      list(APPEND stamps ${stamp})
    endif()
  endforeach()
  add_custom_target(qix_resources ALL DEPENDS ${stamps})
endfunction()

# Generates the version block of one deliverable (product name, version,
# company word and the other string values of a program's version resource)
# and compiles it into that target alone, behind GetModuleVersionBlock().
#   qix_version_block(target PRODUCT name VERSION a.b.c.d [COMPANY word]
#                     [DESCRIPTION text])
function(qix_version_block target)
  cmake_parse_arguments(V "" "PRODUCT;VERSION;COMPANY;DESCRIPTION" "" ${ARGN})
  if(NOT V_COMPANY)
    set(V_COMPANY "Veltrane")
  endif()
  if(NOT V_DESCRIPTION)
    set(V_DESCRIPTION "${V_PRODUCT}")
  endif()
  set(V_ATTRIBUTES "")
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_version_block.cpp)
  configure_file(${QIX_CMAKE_DIR}/version_block.cpp.in ${out} @ONLY)
  target_sources(${target} PRIVATE ${out})
endfunction()

# The library's own version block, a weak definition: a program that links
# the library without declaring one still links, and a program's own block
# (qix_version_block, or any definition of GetModuleVersionBlock) wins.
function(qix_default_version_block target)
  set(V_PRODUCT "qix")
  set(V_VERSION "${PROJECT_VERSION}.0")
  set(V_COMPANY "Veltrane")
  set(V_DESCRIPTION "qix image library")
  set(V_ATTRIBUTES "__attribute__((weak)) ")
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_default_version_block.cpp)
  configure_file(${QIX_CMAKE_DIR}/version_block.cpp.in ${out} @ONLY)
  target_sources(${target} PRIVATE ${out})
endfunction()

# The compile options of test code: no optimisation (test bodies need none
# and compile twice as fast without it; the library they exercise keeps its
# own flags) and, in a sanitizer build, no UndefinedBehaviorSanitizer checks
# in the test bodies: they cost a test unit over a third of its compile time
# and would find faults of the tests' own arithmetic, while the library's
# code keeps them and AddressSanitizer keeps checking the tests' reads and
# writes of what the library hands them. Shared with qix_test_main, whose
# precompiled header every test target reuses.
set(QIX_TEST_CODE_OPTIONS -O0 -fno-sanitize=undefined)

# The compile settings of test code: warnings, QIX_TEST_CODE_OPTIONS and
# GoogleTest's headers precompiled once, with the shared test main, for
# every test program. UNITY compiles the target's files eight to a unit
# (they share their headers, and the units compile in about two thirds of
# the time).
function(qix_test_code target unity)
  qix_set_warnings(${target})
  target_compile_options(${target} PRIVATE ${QIX_TEST_CODE_OPTIONS})
  # The objects of a test library or folder link only into programs: they
  # are compiled as the programs are (-fPIE), as the precompiled header is.
  get_target_property(type ${target} TYPE)
  if(NOT type STREQUAL "EXECUTABLE")
    target_compile_options(${target} PRIVATE -fPIE)
  endif()
  target_precompile_headers(${target} REUSE_FROM qix_test_main)
  if(unity)
    set_target_properties(${target} PROPERTIES
      UNITY_BUILD ON UNITY_BUILD_MODE BATCH UNITY_BUILD_BATCH_SIZE 8)
    # Inside a unit the test files are included files, so a test class
    # deriving from its file's fixture in an unnamed namespace looks to the
    # compiler like a header's class with internal linkage: not so here.
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

# One GoogleTest executable per subsystem.
#   qix_add_test_exe(name LABELS unit [tsan ...] TIMEOUT seconds
#                    [SOURCES files...] [SOURCES_DIR dir] [FOLDERS dirs...]
#                    LIBS libs... [UNITY]
#                    [XVFB "server arguments"] [ENVIRONMENT VAR=value...]
#                    [COSTS Suite.Test=cost...])
# FOLDERS: the .cpp files below each folder compile as an object library of
# their own (<name>_<folder>), so a file added to a folder joins the program
# and the files of one folder share their units.
# UNITY: see qix_test_code. The files of such a program keep the names of
# their file-local helpers apart; a file that cannot is left out:
# set_source_files_properties(file PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON).
# XVFB: the program needs a display; its tests run each on an Xvfb of its
# own (qix_add_xvfb_tests) with the ENVIRONMENT given. Otherwise the tests
# run with QIX_TESTDATA set.
# COSTS (with XVFB): see qix_add_xvfb_tests.
function(qix_add_test_exe name)
  cmake_parse_arguments(T "UNITY" "TIMEOUT;SOURCES_DIR;XVFB" "LABELS;LIBS;SOURCES;FOLDERS;ENVIRONMENT;COSTS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  set(srcs ${T_SOURCES})
  if(T_SOURCES_DIR)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${T_SOURCES_DIR}/*.cpp)
    list(APPEND srcs ${found})
  endif()
  add_executable(${name} ${srcs})
  qix_test_code(${name} "${T_UNITY}")
  target_link_libraries(${name} PRIVATE qix_test_main ${T_LIBS})
  foreach(dir ${T_FOLDERS})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${dir}/*.cpp)
    get_filename_component(folder ${dir} NAME)
    add_library(${name}_${folder} OBJECT ${found})
    qix_test_code(${name}_${folder} "${T_UNITY}")
    target_link_libraries(${name}_${folder} PRIVATE qix_test_main ${T_LIBS})
    target_link_libraries(${name} PRIVATE ${name}_${folder})
  endforeach()
  qix_version_block(${name} PRODUCT "qix ${name}" VERSION "${PROJECT_VERSION}.0")
  add_dependencies(${name} qix_resources)
  if(DEFINED T_XVFB)
    qix_add_xvfb_tests(${name} "${T_XVFB}" LABELS ${T_LABELS} TIMEOUT ${T_TIMEOUT}
      ENVIRONMENT ${T_ENVIRONMENT} COSTS ${T_COSTS})
    return()
  endif()
  # Parameter values stay out of the test names (NO_PRETTY_VALUES): a
  # parameter struct prints as its bytes, addresses included, which would
  # give the test a new name with every build.
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    NO_PRETTY_VALUES
    DISCOVERY_TIMEOUT 60
    TEST_LIST ${name}_TESTS
    PROPERTIES TIMEOUT ${T_TIMEOUT}
               ENVIRONMENT "QIX_TESTDATA=${QIX_TESTDATA_DIR}")
  # Discovered tests cannot take a list of labels through PROPERTIES, so
  # they are labelled by a script that ctest runs after discovery.
  set(label_script ${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake)
  file(WRITE ${label_script}
    "foreach(t IN LISTS ${name}_TESTS)\n"
    "  set_tests_properties(\"\${t}\" PROPERTIES LABELS \"${T_LABELS}\")\n"
    "endforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${label_script})
endfunction()

# The ctest tests of a GoogleTest program that needs a display: one ctest
# test per test, so that ctest runs them side by side (the longest first,
# once it knows their times), each on an Xvfb of its own
# (tests/common/xvfb_run.sh); without Xvfb, on the display given, if any.
#   qix_add_xvfb_tests(name "server arguments" LABELS labels... TIMEOUT s
#                      ENVIRONMENT VAR=value... [COSTS Suite.Test=cost...])
# COSTS: the ctest COST of the tests named (a rough run time in seconds),
# which a run without time records yet (a fresh build tree) goes by to start
# its longest tests first instead of leaving them for the end.
function(qix_add_xvfb_tests name server_args)
  cmake_parse_arguments(X "" "TIMEOUT" "LABELS;ENVIRONMENT;COSTS" ${ARGN})
  find_program(QIX_XVFB Xvfb)
  if(QIX_XVFB)
    set_property(TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR
      bash ${PROJECT_SOURCE_DIR}/tests/common/xvfb_run.sh "${server_args}")
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    NO_PRETTY_VALUES
    DISCOVERY_TIMEOUT 120
    TEST_LIST ${name}_TESTS)
  # Discovered tests take one value a property through the discovery's
  # PROPERTIES: the labels, the time limit and the variables are set by a
  # script that ctest runs after discovery.
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake)
  file(WRITE ${script}
    "foreach(t IN LISTS ${name}_TESTS)\n"
    "  set_tests_properties(\"\${t}\" PROPERTIES LABELS \"${X_LABELS}\" TIMEOUT ${X_TIMEOUT}\n"
    "                      ENVIRONMENT \"${X_ENVIRONMENT}\")\n"
    "endforeach()\n")
  foreach(entry ${X_COSTS})
    string(REGEX MATCH "^([^=]+)=([0-9.]+)$" matched "${entry}")
    if(NOT matched)
      message(FATAL_ERROR "qix_add_xvfb_tests(${name}): COSTS entry '${entry}' is not Suite.Test=cost")
    endif()
    file(APPEND ${script}
      "list(FIND ${name}_TESTS \"${CMAKE_MATCH_1}\" found)\n"
      "if(NOT found EQUAL -1)\n"
      "  set_tests_properties(\"${CMAKE_MATCH_1}\" PROPERTIES COST ${CMAKE_MATCH_2})\n"
      "endif()\n")
  endforeach()
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
endfunction()

# One Google Benchmark program; links the library's version block so that any
# program using qixlib links.
#   qix_add_benchmark(name SOURCES files... LIBS libs...)
# With QIX_CHECK_BENCHMARKS (the sanitizer build, where benchmarks never run)
# the benchmarks are only proven to compile and link, as cheaply as can be:
# each <name> is an object library built without optimisation or
# sanitizers, and every one of them is linked once, into the single program
# qix_benchmarks (ctest lists its benchmarks). Calls on <name> that follow
# (include folders, definitions) apply either way.
function(qix_add_benchmark name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  if(QIX_BUILD_BENCHMARKS)
    add_executable(${name} ${B_SOURCES})
    qix_set_warnings(${name})
    target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark_main)
    qix_version_block(${name} PRODUCT "qix ${name}" VERSION "${PROJECT_VERSION}.0")
    add_dependencies(${name} qix_resources)
    return()
  endif()
  add_library(${name} OBJECT ${B_SOURCES})
  qix_set_warnings(${name})
  target_compile_options(${name} PRIVATE -O0 -g0 -fno-sanitize=all)
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark)
  if(NOT TARGET qix_benchmarks)
    add_executable(qix_benchmarks)
    target_include_directories(qix_benchmarks PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(qix_benchmarks PRIVATE benchmark::benchmark_main)
    qix_version_block(qix_benchmarks PRODUCT "qix benchmarks" VERSION "${PROJECT_VERSION}.0")
    if(QIX_BUILD_TESTS)
      add_test(NAME benchmarks_link COMMAND qix_benchmarks --benchmark_list_tests=true)
      set_tests_properties(benchmarks_link PROPERTIES LABELS unit TIMEOUT 120)
    endif()
  endif()
  target_link_libraries(qix_benchmarks PRIVATE ${name})
endfunction()
