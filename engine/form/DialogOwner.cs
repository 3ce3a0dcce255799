// The window the settings dialog belongs to. A host that has a main window
// (OBS Studio's module) names it in the environment variable
// QUENDO_DIALOG_OWNER, which the dialog inherits through the engine: a
// window handle on Windows, an X window id under X11, in decimal. The
// dialog then stays above that window, as a dialog of the host's own
// would: on Windows as its owned window; under X11 through the
// WM_TRANSIENT_FOR hint, with _NET_WM_PID telling the host which process
// the window is (so the host can find it again and raise it). Without the
// variable, or with one that names nothing usable, the dialog stands alone.
using System;
using System.Diagnostics;
using System.Globalization;
using System.Runtime.InteropServices;
using System.Windows.Forms;

namespace Quendo.Form
{
    internal static class DialogOwner
    {
        public const string Variable = "QUENDO_DIALOG_OWNER";

        // The owner the environment names, or 0.
        public static long FromEnvironment()
        {
            string text = Environment.GetEnvironmentVariable(Variable);
            long owner;
            if (string.IsNullOrEmpty(text) ||
                !long.TryParse(text, NumberStyles.None, CultureInfo.InvariantCulture, out owner))
                return 0;
            return owner;
        }

        // Shows `dialog` as a modal dialog of the host's window, when the
        // environment names one.
        public static DialogResult ShowDialog(System.Windows.Forms.Form dialog)
        {
            long owner = FromEnvironment();
            if (owner == 0) return dialog.ShowDialog();
            if (Environment.OSVersion.Platform == PlatformID.Win32NT)
                return dialog.ShowDialog(new ForeignWindow(new IntPtr(owner)));
            // Set before the window is mapped, so a window manager sees it
            // from the start.
            if (dialog.IsHandleCreated) X11.Attach(dialog.Handle, owner);
            else dialog.HandleCreated += delegate { X11.Attach(dialog.Handle, owner); };
            return dialog.ShowDialog();
        }

        // A window of another process, as an owner.
        sealed class ForeignWindow : IWin32Window
        {
            readonly IntPtr handle;
            public ForeignWindow(IntPtr handle) { this.handle = handle; }
            public IntPtr Handle { get { return handle; } }
        }

        static class X11
        {
            const string Library = "libX11.so.6";
            const int PropModeReplace = 0;
            static readonly IntPtr XaCardinal = new IntPtr(6);

            [DllImport(Library)] static extern IntPtr XOpenDisplay(IntPtr name);
            [DllImport(Library)] static extern int XCloseDisplay(IntPtr display);
            [DllImport(Library)] static extern int XFlush(IntPtr display);
            [DllImport(Library)] static extern int XFree(IntPtr data);
            [DllImport(Library)] static extern int XSetTransientForHint(IntPtr display, IntPtr window, IntPtr owner);
            [DllImport(Library)] static extern IntPtr XInternAtom(IntPtr display, string name, bool onlyIfExists);
            [DllImport(Library)]
            static extern int XChangeProperty(IntPtr display, IntPtr window, IntPtr property, IntPtr type,
                                              int format, int mode, ref IntPtr data, int count);
            [DllImport(Library)]
            static extern int XQueryTree(IntPtr display, IntPtr window, out IntPtr root, out IntPtr parent,
                                         out IntPtr children, out int count);
            [DllImport(Library)]
            static extern int XGetWMProtocols(IntPtr display, IntPtr window, out IntPtr protocols, out int count);

            public static void Attach(IntPtr handle, long owner)
            {
                IntPtr display = IntPtr.Zero;
                try
                {
                    display = XOpenDisplay(IntPtr.Zero);
                    if (display == IntPtr.Zero)
                    {
                        Console.Error.WriteLine("QuendoForm: no X display to give the dialog its owner");
                        return;
                    }
                    IntPtr top = TopLevel(display, handle);
                    XSetTransientForHint(display, top, new IntPtr(owner));
                    IntPtr pid = new IntPtr(Process.GetCurrentProcess().Id);
                    XChangeProperty(display, top, XInternAtom(display, "_NET_WM_PID", false), XaCardinal, 32,
                                    PropModeReplace, ref pid, 1);
                    XFlush(display);
                }
                catch (Exception e)
                {
                    // No libX11 (another toolkit driver): the dialog stands alone.
                    Console.Error.WriteLine("QuendoForm: the dialog could not be given its owner: " + e.Message);
                }
                finally
                {
                    if (display != IntPtr.Zero) XCloseDisplay(display);
                }
            }

            // The toolkit's window for a form sits inside the top-level one,
            // the one that speaks to the window manager (WM_PROTOCOLS).
            static IntPtr TopLevel(IntPtr display, IntPtr window)
            {
                for (int depth = 0; depth < 8; ++depth)
                {
                    IntPtr protocols;
                    int count;
                    if (XGetWMProtocols(display, window, out protocols, out count) != 0)
                    {
                        if (protocols != IntPtr.Zero) XFree(protocols);
                        return window;
                    }
                    IntPtr root, parent, children;
                    if (XQueryTree(display, window, out root, out parent, out children, out count) == 0)
                        return window;
                    if (children != IntPtr.Zero) XFree(children);
                    if (parent == IntPtr.Zero || parent == root) return window;
                    window = parent;
                }
                return window;
            }
        }
    }
}
