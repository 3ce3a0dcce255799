// Build check of the engine assembly: what the plug-in's runtime on Windows
// (.NET Framework 4.0) can load. Metadata version v4.0.30319, every
// referenced assembly at 4.0.0.0, IL only for any CPU, and the entry
// Quendo.Quendo.Command(string) returning int. Prints each problem and
// exits 1 when there is one.
using System;
using System.Reflection;

static class CheckAssembly
{
    static int Main(string[] args)
    {
        if (args.Length != 1)
        {
            Console.Error.WriteLine("usage: CheckAssembly.exe ASSEMBLY");
            return 2;
        }
        int problems = 0;
        Action<string> problem = text => { Console.Error.WriteLine(args[0] + ": " + text); ++problems; };
        Assembly assembly = Assembly.ReflectionOnlyLoadFrom(args[0]);
        if (assembly.ImageRuntimeVersion != "v4.0.30319")
            problem("metadata version " + assembly.ImageRuntimeVersion + ", not v4.0.30319");
        foreach (AssemblyName reference in assembly.GetReferencedAssemblies())
            if (reference.Version != new Version(4, 0, 0, 0))
                problem("references " + reference.Name + " " + reference.Version + ", not 4.0.0.0");
        PortableExecutableKinds kinds;
        ImageFileMachine machine;
        assembly.ManifestModule.GetPEKind(out kinds, out machine);
        if (kinds != PortableExecutableKinds.ILOnly || machine != ImageFileMachine.I386)
            problem("image kind " + kinds + " for " + machine + ", not IL only for any CPU");
        Type entry = assembly.GetType("Quendo.Quendo");
        MethodInfo command = entry == null ? null
            : entry.GetMethod("Command", BindingFlags.Public | BindingFlags.Static, null,
                              new[] { typeof(string) }, null);
        if (command == null || command.ReturnType.FullName != "System.Int32")
            problem("no public static int Quendo.Quendo.Command(string)");
        return problems == 0 ? 0 : 1;
    }
}
