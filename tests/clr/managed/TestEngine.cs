// A managed assembly for the runtime layer's tests: Quendo.Quendo.Command
// answers commands that exercise the runtime (arguments, exceptions,
// collections, threads, P/Invoke into the windowing layer); the other types
// carry a Command of the wrong shape.
using System;
using System.Runtime.InteropServices;
using System.Threading;

namespace Quendo
{
    public class CodedException : Exception
    {
        public CodedException(int code) : base("coded failure") { HResult = code; }
    }

    public class Quendo
    {
        [StructLayout(LayoutKind.Sequential)]
        struct CopyData
        {
            public IntPtr dwData;
            public int cbData;
            public IntPtr lpData;
        }

        [DllImport("user32.dll", CharSet = CharSet.Unicode)]
        static extern IntPtr SendMessageW(IntPtr hwnd, uint message, IntPtr wParam, ref CopyData data);

        [DllImport("kernel32.dll")]
        static extern uint GetCurrentThreadId();

        const uint WM_COPYDATA = 0x004A;

        static string After(string text, string keyword)
        {
            return text.Substring(keyword.Length);
        }

        // Sends `text` with its terminating zero to `hwnd` as copy-data code 1.
        static int Send(IntPtr hwnd, string text)
        {
            IntPtr buffer = Marshal.StringToHGlobalUni(text);
            try
            {
                CopyData data = new CopyData();
                data.dwData = new IntPtr(1);
                data.cbData = (text.Length + 1) * 2;
                data.lpData = buffer;
                return SendMessageW(hwnd, WM_COPYDATA, IntPtr.Zero, ref data).ToInt32();
            }
            finally
            {
                Marshal.FreeHGlobal(buffer);
            }
        }

        public static int Command(string text)
        {
            if (text.StartsWith("length:", StringComparison.Ordinal))
                return After(text, "length:").Length;
            if (text.StartsWith("send:", StringComparison.Ordinal))
            {
                // "send:<window>:<text>"
                string rest = After(text, "send:");
                int colon = rest.IndexOf(':');
                long window = long.Parse(rest.Substring(0, colon));
                return Send(new IntPtr(window), rest.Substring(colon + 1));
            }
            if (text.StartsWith("throw:", StringComparison.Ordinal))
                throw new CodedException(int.Parse(After(text, "throw:")));
            if (text == "throw-argument")
                throw new ArgumentException("bad argument");
            if (text == "throw-null")
            {
                string nothing = null;
                return nothing.Length;
            }
            if (text == "collect")
            {
                // Garbage that survives a few collections, then a full one.
                object[] keep = new object[1000];
                for (int i = 0; i < 100000; ++i) keep[i % keep.Length] = new byte[64];
                GC.Collect();
                return GC.CollectionCount(0);
            }
            if (text == "native-thread-id")
                return (int)GetCurrentThreadId();
            if (text == "ping")
                return 1;
            return -1;
        }
    }

    public class InstanceCommand
    {
        public int Command(string text) { return 1; }
    }

    public class WrongReturn
    {
        public static long Command(string text) { return 1; }
    }

    public class WrongParameter
    {
        public static int Command(object text) { return 1; }
    }

    public class TwoParameters
    {
        public static int Command(string text, string more) { return 1; }
    }

    public class ByReference
    {
        public static int Command(ref string text) { return 1; }
    }

    public class Overloaded
    {
        public static int Command(int value) { return 1; }
        public static int Command(string text) { return 7; }
    }

    public class Hidden
    {
        static int Command(string text) { return 8; }
    }
}
