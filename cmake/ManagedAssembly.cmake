# Building .NET Framework 4.0 assemblies with Mono's C# compiler.
#
#   add_managed_assembly(NAME <target> OUTPUT <file> SOURCES <file.cs>...
#                        [REFERENCES <assembly>...] [KIND library|exe]
#                        [FLAGS <mcs option>...] [DEPENDS <file or target>...])
#
# Compiles SOURCES (relative to the calling directory) into OUTPUT with mcs
# against the 4.0 reference assemblies only: mscorlib is always referenced,
# REFERENCES names further ones, either a 4.0 reference assembly by file name
# ("System.dll", "System.Windows.Forms.dll") or a path to another assembly
# (for instance an OUTPUT of this function). A 4.5-only API therefore fails
# to compile. The result is AnyCPU, IL only, with metadata v4.0.30319.
# <target> is built by default; a reference made by add_managed_assembly
# brings its target along.
#
# MANAGED_REFERENCE_DIR is the folder of the 4.0 reference assemblies and
# MCS_EXECUTABLE the compiler, for scripts and tests that compile by hand.

find_program(MCS_EXECUTABLE mcs)
if(NOT MCS_EXECUTABLE)
  message(FATAL_ERROR "C# compiler mcs not found: install the Debian package mono-mcs")
endif()
find_package(PkgConfig REQUIRED)
pkg_get_variable(MONO_LIBDIR mono-2 libdir)
if(NOT MONO_LIBDIR)
  message(FATAL_ERROR "Mono embedding files (pkg-config mono-2) not found: install the Debian package libmono-2.0-dev")
endif()
set(MANAGED_REFERENCE_DIR ${MONO_LIBDIR}/mono/4.0-api)
if(NOT EXISTS ${MANAGED_REFERENCE_DIR}/mscorlib.dll)
  message(FATAL_ERROR ".NET 4.0 reference assemblies (${MANAGED_REFERENCE_DIR}) not found: install the Debian package mono-devel")
endif()

function(add_managed_assembly)
  cmake_parse_arguments(PARSE_ARGV 0 ARG "" "NAME;OUTPUT;KIND" "SOURCES;REFERENCES;FLAGS;DEPENDS")
  if(NOT ARG_NAME OR NOT ARG_OUTPUT OR NOT ARG_SOURCES)
    message(FATAL_ERROR "add_managed_assembly needs NAME, OUTPUT and SOURCES")
  endif()
  if(NOT ARG_KIND)
    set(ARG_KIND library)
  endif()
  set(sources "")
  foreach(source IN LISTS ARG_SOURCES)
    get_filename_component(source ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND sources ${source})
  endforeach()
  set(references -r:${MANAGED_REFERENCE_DIR}/mscorlib.dll)
  set(reference_files "")
  set(reference_targets "")
  foreach(reference IN LISTS ARG_REFERENCES)
    if(IS_ABSOLUTE ${reference})
      list(APPEND references -r:${reference})
      list(APPEND reference_files ${reference})
      get_property(made_by GLOBAL PROPERTY MANAGED_ASSEMBLY_TARGET_${reference})
      if(made_by)
        list(APPEND reference_targets ${made_by})
      endif()
    else()
      if(NOT EXISTS ${MANAGED_REFERENCE_DIR}/${reference})
        message(FATAL_ERROR "add_managed_assembly(${ARG_NAME}): no 4.0 reference assembly ${reference}")
      endif()
      list(APPEND references -r:${MANAGED_REFERENCE_DIR}/${reference})
    endif()
  endforeach()
  get_filename_component(output_dir ${ARG_OUTPUT} DIRECTORY)
  add_custom_command(
    OUTPUT ${ARG_OUTPUT}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${output_dir}
    COMMAND ${MCS_EXECUTABLE} -nologo -noconfig -nostdlib -target:${ARG_KIND} -platform:anycpu
            -optimize+ -debug- -warnaserror+ ${ARG_FLAGS} ${references} -out:${ARG_OUTPUT} ${sources}
    DEPENDS ${sources} ${reference_files} ${ARG_DEPENDS}
    COMMENT "Compiling managed assembly ${ARG_OUTPUT}"
    VERBATIM)
  add_custom_target(${ARG_NAME} ALL DEPENDS ${ARG_OUTPUT})
  if(reference_targets)
    add_dependencies(${ARG_NAME} ${reference_targets})
  endif()
  set_property(GLOBAL PROPERTY MANAGED_ASSEMBLY_TARGET_${ARG_OUTPUT} ${ARG_NAME})
endfunction()

# C# tests on NUnit 2.6 (Debian's libnunit-cil-dev and nunit-console):
#
#   add_managed_tests(NAME <target> TEST <ctest name> OUTPUT <file> SOURCES <file.cs>...
#                     [REFERENCES <assembly>...] [KIND library|exe]
#                     [FLAGS <mcs option>...] [DEPENDS <file or target>...]
#                     [PROPERTIES <test property> <value>...])
#
# Compiles SOURCES with NUnit's framework into OUTPUT as add_managed_assembly
# does (KIND library by default; exe for a test assembly that also runs as a
# program, for instance as a child process of its own tests) and adds the
# CTest test <ctest name>, which runs every fixture in OUTPUT with
# nunit-console in the test's own process, naming each case as it starts.
# A failure prints the case, its message and the expected and actual values.
# The test also fails when OUTPUT holds no runnable case or a case NUnit
# cannot run (a [TestCase] whose arguments do not fit). TIMEOUT is 120
# seconds unless PROPERTIES gives another; NUnit's XML result goes to
# OUTPUT.xml.

find_program(NUNIT_CONSOLE nunit-console)
if(NOT NUNIT_CONSOLE)
  message(FATAL_ERROR "NUnit's runner nunit-console not found: install the Debian package nunit-console")
endif()
find_file(NUNIT_FRAMEWORK nunit.framework.dll PATHS /usr/lib/cli PATH_SUFFIXES nunit.framework-2.6.3
          NO_DEFAULT_PATH)
if(NOT NUNIT_FRAMEWORK)
  message(FATAL_ERROR "NUnit's nunit.framework.dll not found: install the Debian package libnunit-cil-dev")
endif()

function(add_managed_tests)
  cmake_parse_arguments(PARSE_ARGV 0 ARG "" "NAME;TEST;OUTPUT;KIND"
                        "SOURCES;REFERENCES;FLAGS;DEPENDS;PROPERTIES")
  if(NOT ARG_NAME OR NOT ARG_TEST OR NOT ARG_OUTPUT OR NOT ARG_SOURCES)
    message(FATAL_ERROR "add_managed_tests needs NAME, TEST, OUTPUT and SOURCES")
  endif()
  if(NOT ARG_KIND)
    set(ARG_KIND library)
  endif()
  add_managed_assembly(NAME ${ARG_NAME} KIND ${ARG_KIND} OUTPUT ${ARG_OUTPUT}
    SOURCES ${ARG_SOURCES} REFERENCES ${ARG_REFERENCES} ${NUNIT_FRAMEWORK}
    FLAGS ${ARG_FLAGS} DEPENDS ${ARG_DEPENDS})
  add_test(NAME ${ARG_TEST}
           COMMAND ${NUNIT_CONSOLE} -nologo -noshadow -labels -nodots
                   -result=${ARG_OUTPUT}.xml ${ARG_OUTPUT})
  set_tests_properties(${ARG_TEST} PROPERTIES
    TIMEOUT 120
    FAIL_REGULAR_EXPRESSION "Tests run: 0,|Invalid: [1-9]"
    ${ARG_PROPERTIES})
endfunction()
