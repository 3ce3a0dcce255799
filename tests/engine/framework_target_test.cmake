# Compiles two snippets with the engine's compile flags (MCS, FLAGS) in WORK:
# one calling Task.Run, which .NET Framework 4.0 lacks, must fail with
# CS0117; one using only 4.0 (Task.Factory.StartNew) must compile.
file(MAKE_DIRECTORY ${WORK})
file(WRITE ${WORK}/Later.cs
     "using System.Threading.Tasks;\n"
     "static class Later { static void Main() { Task.Run(() => { }).Wait(); } }\n")
file(WRITE ${WORK}/Framework40.cs
     "using System.Threading.Tasks;\n"
     "static class Framework40 { static void Main() { Task.Factory.StartNew(() => { }).Wait(); } }\n")

execute_process(COMMAND ${MCS} ${FLAGS} -target:exe -out:${WORK}/Later.exe ${WORK}/Later.cs
                RESULT_VARIABLE later_status OUTPUT_VARIABLE later_output ERROR_VARIABLE later_output)
if(later_status EQUAL 0)
  message(FATAL_ERROR "Task.Run compiled: the 4.0 reference assemblies are not in use")
endif()
if(NOT later_output MATCHES "error CS0117: `System.Threading.Tasks.Task' does not contain a definition for `Run'")
  message(FATAL_ERROR "Task.Run failed for another reason than CS0117:\n${later_output}")
endif()

execute_process(COMMAND ${MCS} ${FLAGS} -target:exe -out:${WORK}/Framework40.exe ${WORK}/Framework40.cs
                RESULT_VARIABLE ok_status OUTPUT_VARIABLE ok_output ERROR_VARIABLE ok_output)
if(NOT ok_status EQUAL 0)
  message(FATAL_ERROR "a 4.0-only snippet did not compile:\n${ok_output}")
endif()
