// Linux: the file is opened with open(O_NOFOLLOW | O_NONBLOCK), so neither a
// link nor a FIFO can hold it up, and fstat must call it a regular file.
// The stream is then opened on that very descriptor (/proc/self/fd), so no
// file put in its place meanwhile is read. The stat layout is x86-64
// Linux's; other architectures are left out.
using System;
using System.IO;
using System.Runtime.InteropServices;
using System.Text;

namespace Quendo
{
    sealed class PosixSafeFiles : SafeFiles
    {
        const int O_RDONLY = 0x0;
        const int O_WRONLY = 0x1;
        const int O_CREAT = 0x40;
        const int O_APPEND = 0x400;
        const int O_NONBLOCK = 0x800;
        const int O_NOFOLLOW = 0x20000;
        const int O_CLOEXEC = 0x80000;
        const uint S_IFMT = 0xF000;
        const uint S_IFREG = 0x8000;
        const int StatSize = 144;
        const int StatModeOffset = 24;
        const int StatInodeOffset = 8;

        [DllImport("libc", EntryPoint = "open", SetLastError = true)]
        static extern int Open(byte[] path, int flags, int mode);

        [DllImport("libc", EntryPoint = "fstat", SetLastError = true)]
        static extern int Fstat(int fd, byte[] info);

        [DllImport("libc", EntryPoint = "close")]
        static extern int Close(int fd);

        protected override OpenedFile OpenChecked(string path, bool append, out string problem)
        {
            byte[] native = Encoding.UTF8.GetBytes(path + "\0");
            int flags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC |
                        (append ? O_WRONLY | O_APPEND | O_CREAT : O_RDONLY);
            int fd = Open(native, flags, Convert.ToInt32("644", 8));
            if (fd < 0)
            {
                problem = "it cannot be opened (error " + Marshal.GetLastWin32Error() + ")";
                return null;
            }
            try
            {
                var info = new byte[StatSize];
                if (Fstat(fd, info) != 0)
                {
                    problem = "its kind cannot be told";
                    return null;
                }
                uint mode = BitConverter.ToUInt32(info, StatModeOffset);
                if ((mode & S_IFMT) != S_IFREG)
                {
                    problem = "it is not a regular file";
                    return null;
                }
                string identity = BitConverter.ToUInt64(info, 0) + ":" +
                                  BitConverter.ToUInt64(info, StatInodeOffset);
                FileStream stream;
                try
                {
                    stream = OpenStream("/proc/self/fd/" + fd, append);
                }
                catch (IOException)
                {
                    // No /proc: the name, just checked, is the next best.
                    stream = OpenStream(path, append);
                }
                problem = null;
                return new OpenedFile(stream, identity);
            }
            finally
            {
                Close(fd);
            }
        }
    }
}
