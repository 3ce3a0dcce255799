// The Win32 calls the engine makes: sending window messages, letting sent
// messages through while it waits, the ANSI code page, and telling a
// terminal. On Windows they are user32 and kernel32 themselves; elsewhere
// the runtime maps both names to the windowing layer.
using System;
using System.Runtime.InteropServices;

namespace Quendo
{
    [StructLayout(LayoutKind.Sequential)]
    struct CopyDataStruct
    {
        public IntPtr dwData;
        public uint cbData;
        public IntPtr lpData;
    }

    [StructLayout(LayoutKind.Sequential)]
    struct Msg
    {
        public IntPtr hwnd;
        public uint message;
        public IntPtr wParam;
        public IntPtr lParam;
        public uint time;
        public int ptX;
        public int ptY;
    }

    static class NativeMethods
    {
        public const uint WM_COPYDATA = 0x004A;
        public const uint WM_USER = 0x0400;
        public const uint PM_NOREMOVE = 0x0000;
        public const uint PM_REMOVE = 0x0001;
        public const uint WM_QUIT = 0x0012;
        public const uint CP_ACP = 0;
        public const int STD_INPUT_HANDLE = -10;

        [DllImport("user32.dll", EntryPoint = "SendMessageW")]
        public static extern IntPtr SendCopyData(IntPtr window, uint message, IntPtr wParam,
                                                 ref CopyDataStruct data);

        [DllImport("user32.dll", EntryPoint = "SendMessageW")]
        public static extern IntPtr SendMessage(IntPtr window, uint message, IntPtr wParam,
                                                IntPtr lParam);

        [DllImport("user32.dll", EntryPoint = "PeekMessageW")]
        public static extern int PeekMessage(out Msg msg, IntPtr window, uint filterMin,
                                             uint filterMax, uint removeMessage);

        [DllImport("user32.dll", EntryPoint = "TranslateMessage")]
        public static extern int TranslateMessage(ref Msg msg);

        [DllImport("user32.dll", EntryPoint = "DispatchMessageW")]
        public static extern IntPtr DispatchMessage(ref Msg msg);

        [DllImport("user32.dll", EntryPoint = "PostQuitMessage")]
        public static extern void PostQuitMessage(int exitCode);

        // `wide` goes as UTF-16 with its terminator (a count of -1 includes it).
        [DllImport("kernel32.dll", EntryPoint = "WideCharToMultiByte", CharSet = CharSet.Unicode)]
        public static extern int WideCharToMultiByte(uint codePage, uint flags,
            [MarshalAs(UnmanagedType.LPWStr)] string wide, int wideCount,
            byte[] multiByte, int multiByteCount, IntPtr defaultChar, IntPtr usedDefaultChar);

        [DllImport("kernel32.dll", EntryPoint = "GetStdHandle")]
        public static extern IntPtr GetStdHandle(int which);

        [DllImport("kernel32.dll", EntryPoint = "GetConsoleMode")]
        public static extern int GetConsoleMode(IntPtr handle, out uint mode);

        // Standard input is an interactive console (a terminal elsewhere).
        // A redirected input, a null device or a pipe is not.
        public static bool InputIsTerminal()
        {
            IntPtr input = GetStdHandle(STD_INPUT_HANDLE);
            if (input == IntPtr.Zero || input == new IntPtr(-1)) return false;
            uint mode;
            return GetConsoleMode(input, out mode) != 0;
        }
    }
}
