// What the C# test programs share: a failed expectation is counted and
// printed, and the program's exit code tells whether any failed.
using System;

namespace Quendo.Tests
{
    internal static class Checks
    {
        static int failures;

        public static void Expect(bool ok, string what)
        {
            if (ok) return;
            ++failures;
            Console.Error.WriteLine("FAILED: " + what);
        }

        public static int Finish(string suite)
        {
            if (failures == 0) Console.WriteLine(suite + ": all cases pass");
            return failures == 0 ? 0 : 1;
        }
    }
}
