# Build helpers shared by every directory. A directory's sources, tests and benchmarks are
# found by pattern, so adding a class is adding its two files.
#
# A top-level directory is one library made of its subfolders (deskengine/panellink/,
# deskengine/engine/ ...). Tests live beside their code in `<sub>/tests/`, benchmarks in
# `<sub>/bench/`; executables' main() files in `programs/`. A subfolder with a CMakeLists.txt
# of its own (common/gui/) is a library apart and is left to that file.

# Folder names whose files never go into a directory's library.
set(KORVANE_NOT_LIBRARY_FOLDERS tests bench programs main fuzz)

# _korvane_glob(<out> <pattern> [IN_FOLDER <name>])
# Every file below the calling directory matching <pattern>, leaving out subfolders that are
# built by a CMakeLists.txt of their own. With IN_FOLDER, only files whose parent folder is
# called <name> (tests, bench); without it, files in no folder of KORVANE_NOT_LIBRARY_FOLDERS.
function(_korvane_glob out pattern)
  cmake_parse_arguments(ARG "" "IN_FOLDER" "" ${ARGN})
  set(root "${CMAKE_CURRENT_SOURCE_DIR}")
  file(GLOB_RECURSE candidates CONFIGURE_DEPENDS "${root}/${pattern}")
  file(GLOB_RECURSE sublists "${root}/*/CMakeLists.txt")
  set(apart "")
  foreach(list IN LISTS sublists)
    get_filename_component(dir "${list}" DIRECTORY)
    list(APPEND apart "${dir}/")
  endforeach()
  set(result "")
  foreach(file IN LISTS candidates)
    set(skip FALSE)
    foreach(dir IN LISTS apart)
      string(FIND "${file}" "${dir}" at)
      if(at EQUAL 0)
        set(skip TRUE)
      endif()
    endforeach()
    file(RELATIVE_PATH rel "${root}" "${file}")
    get_filename_component(parent "${rel}" DIRECTORY)
    string(REPLACE "/" ";" folders "${parent}")
    if(ARG_IN_FOLDER)
      get_filename_component(last "${parent}" NAME)
      if(NOT last STREQUAL ARG_IN_FOLDER)
        set(skip TRUE)
      endif()
    else()
      foreach(folder IN LISTS folders)
        if(folder IN_LIST KORVANE_NOT_LIBRARY_FOLDERS)
          set(skip TRUE)
        endif()
      endforeach()
    endif()
    if(NOT skip)
      list(APPEND result "${file}")
    endif()
  endforeach()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

# korvane_library(<target> [DEPS <targets>...])
# The library made of every .cpp below the calling directory but its tests, benchmarks and
# programs. Includes name the path from the repository root ("common/wire/ByteArray.h").
function(korvane_library target)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  _korvane_glob(sources "*.cpp")
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  else()
    # A directory whose classes are still to come: its users link it already.
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# The test suites whose tests start processes of their own (the suite's programs, simulators,
# doubles, forked children): their tests also carry the label "programs", which
# scripts/soak repeats under load (docs/testing.md). A parameterised suite matches under
# any instance prefix.
set(KORVANE_PROGRAM_TEST_SUITES
  BootProgramTest BridgeClientTest BridgeDlgTest ConsoleConfigWriterTest ConsoleLinkSimProgramTest
  ConsoleSimProgramTest CrashHandlerTest CrashHandlingTest CrossProgramTest DebugOutputTest DeskEngineLauncherTest
  DeskEngineSaveBurstTest
  DeskEngineWithMixEngineAndPpcClientsTest DeskEngineWithMixEngineOverTcpTest DeskEngineWithMixEngineTest DeskLcdDlgTest DeskLcdPlacementTest
  DeskLcdProgramTest DeskScreenConsoleProgramTest DeskScreenFilingProgramTest DeskScreenProgramTest
  MainDialogSettingsStoreTest
  DeskScreenTimecodeProgramTest DisplayScalerTest FakeDeskEngineTest FakeDeskScreenTest FileServerDeskEngineTest
  GenericRegistryObjectReadOnlyTest GenericRegistryObjectWaitTest HuiLinkProgramTest InstallFlowTest InstanceCheckerTest KillWindowProcessTest
  DeskEngineNuendoLinkTest LogicLinkProgramTest MessageBusConnectTest MessageBusProcessTest MixEngineAutomationFiles MixEngineCommandLine
  MixEngineProgram MixEngineProgramTest NamedLockTest PortLeaseTest PreampBridgeDlgTest PreampClientsTest
  PreampHuiLinkProgramTest PreampLinkProgramIdle PreampLinkProgramTest ProcessControl ProcessControlTest
  ProcessTableListMatchingTest
  ProcessTableTest ProgramCommandLineTest RebootDialogTest RegisteredMessages RegistryStoreConcurrencyTest RegistryStoreReadOnlyTest
  RegistryStoreWatchTest ScreenServices SerialSimulatedTest SettingProgramTest SharedLinkAdaptorTest SharedMemoryTest
  SharedOcclinkProcessTest SharedOcclinkTest SocketCommsProcessTest StoppedPeerTest SuiteLauncherProgramTest
  StartedSuiteTest SuiteUpdaterProgramTest TransputerLinkTest UdpMulticastSocketTest UpdaterProgramsCommandLineTest
  UpdaterStartTest WindowDirectoryTest WindowedProgramTest)
# Of those, the suites whose every test runs the whole suite for a span the behaviour needs (a
# peer stopped for 20 s): they get five minutes rather than two, and four of ctest's slots each,
# as a whole suite is a dozen processes: seven of them at once beside the other tests put the
# machine short of memory, and the pages a program then waits for count as waiting in its pass.
set(KORVANE_LONG_PROGRAM_TEST_SUITES StoppedPeerTest)
set(_korvane_program_filter "")
foreach(suite IN LISTS KORVANE_PROGRAM_TEST_SUITES)
  string(APPEND _korvane_program_filter "${suite}.*:*/${suite}.*:")
endforeach()

# korvane_tests(<target> DEPS <targets>... [LABELS <labels>...])
# One test program made of every .cpp in a tests/ folder below the calling directory; each test
# case becomes a ctest test of its own, so ctest runs them in parallel and each in a process of
# its own. LABELS mark its tests (gui: they hand work to the GUI thread through Qt's event
# queue, which ThreadSanitizer cannot see into; ./test's ThreadSanitizer run leaves them out).
function(korvane_tests target)
  if(NOT KORVANE_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "DEPS;LABELS" ${ARGN})
  _korvane_glob(sources "*.cpp" IN_FOLDER tests)
  if(NOT sources)
    return()
  endif()
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} korvane_testmain GTest::gtest GTest::gmock)
  # Listed twice: the tests of the suites that start processes, then the others. The first
  # get their labels from a file of their own, as a list of labels cannot pass through the
  # discovery's PROPERTIES.
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       TEST_FILTER "${_korvane_program_filter}" TEST_LIST ${target}_PROGRAM_TESTS
                       PROPERTIES TIMEOUT 120)
  set(labels_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_program_labels.cmake")
  set(program_labels programs ${ARG_LABELS})
  file(WRITE "${labels_file}"
       "if(${target}_PROGRAM_TESTS)\n"
       "  set_tests_properties(\${${target}_PROGRAM_TESTS} PROPERTIES LABELS \"${program_labels}\")\n"
       "  foreach(test IN LISTS ${target}_PROGRAM_TESTS)\n"
       "    foreach(suite ${KORVANE_LONG_PROGRAM_TEST_SUITES})\n"
       "      if(test MATCHES \"(^|/)\${suite}\\\\.\")\n"
       "        set_tests_properties(\${test} PROPERTIES TIMEOUT 300 PROCESSORS 4)\n"
       "      endif()\n"
       "    endforeach()\n"
       "  endforeach()\n"
       "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${labels_file}")
  set(properties TIMEOUT 120)
  if(ARG_LABELS)
    list(APPEND properties LABELS "${ARG_LABELS}")
  endif()
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       TEST_FILTER "-${_korvane_program_filter}" PROPERTIES ${properties})
endfunction()

# korvane_bench(<target> DEPS <targets>...)
# One benchmark program made of every .cpp in a bench/ folder below the calling directory.
# Built by ./test so it never rots, run by ./bench (which builds its own configuration).
function(korvane_bench target)
  if(NOT KORVANE_BENCH)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  _korvane_glob(sources "*.cpp" IN_FOLDER bench)
  if(NOT sources)
    return()
  endif()
  add_executable(${target} ${sources})
  # Its main judges each figure against the goal its benchmark declares (testkit/main/BenchGoal.h).
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} korvane_benchmain)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bench")
endfunction()

# korvane_program(<target>...)
# Marks executables as programs of the suite (or simulators ./run starts), so that the release
# configuration builds them (target korvane_programs) and nothing else.
function(korvane_program)
  add_dependencies(korvane_programs ${ARGN})
endfunction()

# korvane_fuzz(DEPS <targets>...)
# The fuzz targets of a directory: every <Name>Fuzz.cpp in a fuzz/ folder below it defines
# LLVMFuzzerTestOneInput, and its corpus lives beside it in fuzz/corpus/<Name>/. With
# KORVANE_FUZZ (./fuzz, clang) each becomes the libFuzzer program fuzz/<Name>, listed in
# fuzz-targets.txt with its corpus; with the tests each becomes corpus-<Name>, the same code
# run over every file of its corpus (testkit/main/CorpusDriver.cpp), the ctest test
# FuzzCorpus.<Name>, so what fuzzing once found stays fixed.
function(korvane_fuzz)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  _korvane_glob(sources "*Fuzz.cpp" IN_FOLDER fuzz)
  foreach(source IN LISTS sources)
    get_filename_component(file "${source}" NAME_WE)
    string(REGEX REPLACE "Fuzz$" "" name "${file}")
    get_filename_component(folder "${source}" DIRECTORY)
    set(corpus "${folder}/corpus/${name}")
    if(KORVANE_FUZZ)
      add_executable(fuzz-${name} "${source}")
      target_link_libraries(fuzz-${name} PRIVATE ${ARG_DEPS})
      target_link_options(fuzz-${name} PRIVATE -fsanitize=fuzzer)
      set_target_properties(fuzz-${name} PROPERTIES OUTPUT_NAME "${name}"
                            RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fuzz")
      add_dependencies(fuzz_all fuzz-${name})
      file(APPEND "${CMAKE_BINARY_DIR}/fuzz-targets.txt" "${name} ${corpus}\n")
    endif()
    if(KORVANE_TESTS)
      add_executable(corpus-${name} "${source}" "${PROJECT_SOURCE_DIR}/testkit/main/CorpusDriver.cpp")
      target_link_libraries(corpus-${name} PRIVATE ${ARG_DEPS})
      add_test(NAME FuzzCorpus.${name} COMMAND corpus-${name} "${corpus}")
      set_tests_properties(FuzzCorpus.${name} PROPERTIES TIMEOUT 300)
    endif()
  endforeach()
endfunction()
