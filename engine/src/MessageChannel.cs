// The engine's side of the window messages: WM_COPYDATA texts in UTF-16 or
// the ANSI code page, the encoding switches 1029/1030, log lines (code 200)
// and the trace of QUENDO_TRACE=1.
//
// A source's window takes messages only once the plug-in has its registry
// entry, which exists after "init:" has returned. Log lines are therefore
// kept, in order, until some window is ready, and go to the window of the
// source they are about when that one is ready.
using System;
using System.Collections.Generic;
using System.Runtime.InteropServices;

namespace Quendo
{
    sealed class MessageChannel
    {
        public const int CopyDataText = 1;
        public const int CopyDataSetInt = 101;
        public const int CopyDataSetString = 102;
        public const int CopyDataSetColor = 103;
        public const int CopyDataLog = 200;
        public const int CopyDataRandomForeColor = 203;
        public const uint MessageUseAnsi = NativeMethods.WM_USER + 5;
        public const uint MessageUseUtf16 = NativeMethods.WM_USER + 6;

        // Lines kept at most while no window is ready.
        const int MaxPendingLines = 1000;

        readonly object gate = new object();
        readonly HashSet<int> announced = new HashSet<int>();
        readonly HashSet<int> ready = new HashSet<int>();
        int? lastReady;
        readonly Queue<string> pending = new Queue<string>();
        volatile bool ascii;
        volatile bool trace;

        // Text mode: true sends texts in the ANSI code page, false in UTF-16.
        // Every text is encoded when it is sent, by the mode then in force.
        public bool AsciiMode { get { return ascii; } set { ascii = value; } }
        public bool Trace { get { return trace; } set { trace = value; } }

        // The window of a source id: the windowing layer maps the
        // sign-extended id back to the window whose handle has it as its low
        // 32 bits.
        public static IntPtr WindowOf(int id) { return new IntPtr(id); }

        // "init:" for `id` is being handled; its window is ready from the
        // next command on.
        public void Announce(int id)
        {
            lock (gate) announced.Add(id);
        }

        // A command arrives: windows announced before it are ready now, and
        // the lines that waited for one are sent.
        public void BeginCommand()
        {
            string[] lines;
            int target;
            lock (gate)
            {
                foreach (int id in announced)
                {
                    ready.Add(id);
                    lastReady = id;
                }
                announced.Clear();
                if (lastReady == null || pending.Count == 0) return;
                target = lastReady.Value;
                lines = pending.ToArray();
                pending.Clear();
            }
            foreach (string line in lines) SendCopyData(target, CopyDataLog, line);
        }

        // Forgets every window and drops lines still waiting ("quit").
        public void Reset()
        {
            lock (gate)
            {
                announced.Clear();
                ready.Clear();
                lastReady = null;
                pending.Clear();
            }
        }

        // A log line (code 200) about source `about` (or none). It goes to
        // that source's window when ready, else to the window that became
        // ready last, else it waits for one.
        public void Log(string line, int? about = null)
        {
            var lines = new List<string>();
            int target;
            lock (gate)
            {
                if (about != null && ready.Contains(about.Value))
                {
                    target = about.Value;
                }
                else if (lastReady != null)
                {
                    target = lastReady.Value;
                }
                else
                {
                    if (pending.Count >= MaxPendingLines) pending.Dequeue();
                    pending.Enqueue(line);
                    return;
                }
                lines.AddRange(pending);
                pending.Clear();
                lines.Add(line);
            }
            // Sent outside the lock: a send from another thread waits for the
            // window's thread, which may itself be about to log.
            foreach (string text in lines) SendCopyData(target, CopyDataLog, text);
        }

        // A copy-data message with a text, preceded by its trace line.
        public void SendText(int id, int code, string text)
        {
            if (trace) Log("message " + code + ": " + text, id);
            SendCopyData(id, code, text);
        }

        // Message 1029 or 1030, preceded by its trace line.
        public void SendSwitch(int id, uint message)
        {
            if (trace) Log("message " + message + ": ", id);
            NativeMethods.SendMessage(WindowOf(id), message, IntPtr.Zero, IntPtr.Zero);
            // The plug-in decodes by the flag this message has just set.
            ascii = message == MessageUseAnsi;
        }

        void SendCopyData(int id, int code, string text)
        {
            byte[] payload;
            if (ascii)
            {
                // With its terminator: the count -1 takes it along.
                int needed = NativeMethods.WideCharToMultiByte(NativeMethods.CP_ACP, 0, text, -1, null, 0,
                                                               IntPtr.Zero, IntPtr.Zero);
                if (needed <= 0) return;
                payload = new byte[needed];
                int written = NativeMethods.WideCharToMultiByte(NativeMethods.CP_ACP, 0, text, -1, payload,
                                                                needed, IntPtr.Zero, IntPtr.Zero);
                if (written <= 0) return;
                if (written < needed) Array.Resize(ref payload, written);
            }
            else
            {
                // Code unit for code unit: an encoder would replace a lone
                // surrogate.
                payload = new byte[(text.Length + 1) * 2];
                Buffer.BlockCopy(text.ToCharArray(), 0, payload, 0, text.Length * 2);
            }
            GCHandle pin = GCHandle.Alloc(payload, GCHandleType.Pinned);
            try
            {
                var data = new CopyDataStruct();
                data.dwData = new IntPtr(code);
                data.cbData = (uint)payload.Length;
                data.lpData = pin.AddrOfPinnedObject();
                NativeMethods.SendCopyData(WindowOf(id), NativeMethods.WM_COPYDATA, IntPtr.Zero, ref data);
            }
            finally
            {
                pin.Free();
            }
        }
    }
}
